#pragma once
// Binds the boxes of a form to the fields of a recordset's current row: a
// box shows its field when the recordset moves or the field changes, and
// what the user typed is written into the field when the box loses the
// focus (before the handler of the control that took the focus runs) or on
// Enter. A text that does not fit the field's type (a date that is not a
// date; a number box left blank or holding letters) is refused: nothing is
// written and the focus goes back into the box.

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <optional>

class QCheckBox;
class QLineEdit;
class QWidget;

namespace kovra::registry {

class FieldBinder : public QObject {
    Q_OBJECT
public:
    explicit FieldBinder(QObject *parent = nullptr);
    ~FieldBinder() override;

    void setRecordset(kovra::db::RecordsetPtr rs);
    kovra::db::RecordsetPtr recordset() const { return m_rs; }

    // False (and the box left unbound) when the recordset has no such field.
    // A text field limits the box to its defined size.
    bool bind(QLineEdit *box, const QString &field);
    bool bind(QCheckBox *box, const QString &field);
    QString field(QWidget *box) const;
    QWidget *box(const QString &field) const;

    // Shows the current row's values in every box (empty without a row).
    void osvezi();
    // Writes one box into its field when its text changed since it was
    // shown. False when the text was refused (the focus is put back).
    bool upisi(QWidget *box);
    // Writes every box; false at the first refused one.
    bool upisiSve();
    // Why the last text was refused, or empty.
    QString greska() const { return m_greska; }

    // The text a value of the field's type is shown with, and the value a
    // typed text gives (false when it does not fit). Shared with the grids'
    // numeric boxes of the options dialog.
    static QString prikaz(const kovra::Value &v, int adoType);
    static bool procitaj(const QString &text, int adoType, kovra::Value *out, QString *why = nullptr);
    // A typed amount: the regional form, or a point as the decimal sign when
    // the text has no comma; nothing for a blank or non-numeric text.
    static std::optional<kovra::Money> iznos(const QString &text);

Q_SIGNALS:
    void odbijeno(QWidget *box, const QString &why);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    struct Veza {
        QPointer<QWidget> box;
        QString field;
        int index = -1;
        int type = 0;
        QString shown;     // the text last shown (line edits)
    };
    Veza *veza(QWidget *box);
    void prikazi(Veza &v);
    void odbij(Veza &v, const QString &why);
    void poljePromenjeno(int fieldIndex);

    kovra::db::RecordsetPtr m_rs;
    QList<Veza> m_veze;
    QList<QMetaObject::Connection> m_conns;
    QString m_greska;
    bool m_pise = false;
};

} // namespace kovra::registry
