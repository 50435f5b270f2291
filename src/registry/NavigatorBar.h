#pragma once
// The record navigator under a form or grid: first, previous, next and last
// record, the caption and the position "n / N". It follows the recordset it
// is bound to (moves, filters, rows added and deleted) and moves it.

#include "platform/db/Recordset.h"

#include <QList>
#include <QMetaObject>
#include <QWidget>

class QLabel;
class QToolButton;

namespace kovra::registry {

class NavigatorBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorBar(const QString &caption = {}, QWidget *parent = nullptr);
    ~NavigatorBar() override;

    // nullptr unbinds.
    void setRecordset(kovra::db::RecordsetPtr rs);
    kovra::db::RecordsetPtr recordset() const { return m_rs; }
    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }

    // 0 first, 1 previous, 2 next, 3 last; a failing move (a row edit the
    // database refuses) is reported through the error report.
    void pomeri(int kuda);
    QToolButton *dugme(int kuda) const { return m_btn[kuda]; }
    // "Radnici  3 / 12", the text shown.
    QString tekst() const;

private:
    void osvezi();

    kovra::db::RecordsetPtr m_rs;
    QString m_caption;
    QToolButton *m_btn[4] = {};
    QLabel *m_label = nullptr;
    QList<QMetaObject::Connection> m_conns;
};

} // namespace kovra::registry
