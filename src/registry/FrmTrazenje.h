#pragma once
// The find window "Trazenje": searches the recordsets a header-and-items
// window offers (its properties "rs0" header and "rs1" items, each a
// kovra::db::RecordsetPtr) by one field, finds the next match, and turns
// the criterion into the recordset's filter. Criteria are typed predicates
// built by the field's type, never statement text: a quote in the typed
// text is an ordinary character.

#include "platform/db/Recordset.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kovra::registry {

class FrmTrazenje : public QDialog {
    Q_OBJECT
public:
    explicit FrmTrazenje(QWidget *parent = nullptr);

    // Opens the dialog modally over the calling window's recordsets.
    static void Prikaz(QWidget *fpForma);
    // The opening steps without showing; false when nothing is to be searched.
    bool pripremi(QWidget *fpForma);

    // Refills the field list and selects sKljuc (else the first field).
    void Kljuc(const QString &sKljuc = {});
    kovra::db::RecordsetPtr Recordset() const { return m_rs; }
    void setRecordset(kovra::db::RecordsetPtr rs);

    // 0 "&Zaglavlje", 1 "&Stavke", 2 "&Stavke sve".
    void izaberi(int opcija);
    void Find();
    void FindNext();
    void Filter();
    // The right mouse button on "&Filter": every filter off, the initial one
    // back unless a modifier is held.
    void UkloniFilter(Qt::KeyboardModifiers mod = Qt::NoModifier);
    void Prvi();
    void Zadnji();
    // The double click on the text box: button mode <-> incremental mode.
    void promeniMod();
    bool inkrementalno() const { return m_inkrementalno; }

    QLineEdit *txtFind() const { return m_txt; }
    QComboBox *cboFind() const { return m_cbo; }
    QPushButton *cmdFind() const { return m_cmdFind; }
    QPushButton *cmdFindNext() const { return m_cmdNext; }
    QPushButton *cmdFilter() const { return m_cmdFilter; }
    QRadioButton *opcija(int i) const { return m_opt[i]; }

    // The predicate of a find (dalje: find next) for the field and text;
    // false when the text does not fit the field's type.
    static bool kriterijum(const kovra::db::FieldInfo &polje, const QString &t, bool dalje,
                           kovra::db::Criteria *out);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    kovra::db::RecordsetPtr procitaj(const char *ime) const;
    QString imeTabele(const kovra::db::RecordsetPtr &rs) const;
    void nadjeno(bool da);
    bool nadjiStavkuSvih(const kovra::db::Criteria &k, bool odPocetka);

    QPointer<QWidget> m_forma;
    kovra::db::RecordsetPtr m_rs;
    kovra::db::RecordsetPtr m_rs0, m_rs1;      // the calling window's
    QString m_tabelaStavki, m_vezniKljuc;
    kovra::db::Criteria m_kriterijum;
    bool m_imaKriterijum = false;
    QString m_poslednjiTekst;
    QString m_pocetniFilter;
    bool m_inkrementalno = false;

    QLineEdit *m_txt = nullptr;
    QComboBox *m_cbo = nullptr;
    QPushButton *m_cmdFind = nullptr, *m_cmdNext = nullptr, *m_cmdFilter = nullptr;
    QPushButton *m_cmdPrvi = nullptr, *m_cmdZadnji = nullptr;
    QRadioButton *m_opt[3] = {};
};

} // namespace kovra::registry

