#pragma once
// "Matični podaci firme": the register data of one company in the system
// database. After a save for an existing company the row is carried into
// table Firma of the company's database for the year (PrenosFirmeUBazu).

#include "platform/db/Recordset.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::db {
class Connection;
}

namespace kovra::companies {

class FrmKorisnici : public QDialog {
    Q_OBJECT
public:
    explicit FrmKorisnici(QWidget *parent = nullptr);
    ~FrmKorisnici() override;

    // Opens the register row of `sifra` for the year (empty: the working
    // year) and shows the window modally. `novaBaza`: the company's
    // databases are still to be made, so nothing is carried over. True when
    // the clerk left it with "Upis" (the row saved), false for "Odustani".
    static bool Prikaz(const QString &sifra, const QString &godina, bool novaBaza, QWidget *owner = nullptr);
    static std::function<void(FrmKorisnici &)> &testSkripta();

    // Binds the boxes to the row; false when the row cannot be opened.
    bool otvori(const QString &sifra, const QString &godina, bool novaBaza);
    // "Upis": saves a changed row and carries it into the year database.
    // A failure is shown and the window stays open.
    void upis();
    void odustani();

    QLineEdit *polje(const QString &kolona) const { return m_boxes.value(kolona.toLower()); }
    QCheckBox *chkAktivna() const { return m_aktivna; }
    QPushButton *cmdUpis() const { return m_upis; }
    QPushButton *cmdOdustani() const { return m_odustani; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    std::unique_ptr<kovra::db::Connection> m_conn;
    kovra::db::RecordsetPtr m_rs;
    QString m_godina;
    bool m_novaBaza = false;
    QHash<QString, QLineEdit *> m_boxes;
    QCheckBox *m_aktivna = nullptr;
    QLabel *m_sifra = nullptr;
    QPushButton *m_upis = nullptr;
    QPushButton *m_odustani = nullptr;
};

// The company name as the register keeps it: without ' ? * < > and with
// runs of blanks shortened (two passes of "two blanks become one").
QString ocistiNazivFirme(const QString &naziv);

// Copies the register row of `sifra` into table Firma of the company's
// database for `godina` (nothing when that database is unknown). A table of
// an older layout (without Registracija) is made anew, in one transaction
// with the copy. Throws kovra::Error.
void PrenosFirmeUBazu(const kovra::db::Recordset &red, const QString &godina);

// Makes table Firma in the database of `conn` and, when it is empty, adds
// the employer record's row. Throws kovra::Error.
void KreirajFirmu(kovra::db::Connection &conn);

// Gives every column of `cilj`'s current row the value of the column of
// `izvor` with exactly the same name; `odDruge` leaves the first column of
// `cilj` alone, `seciSifru` cuts Sifra to the width of the column.
void prepisiRed(const kovra::db::Recordset &izvor, kovra::db::Recordset &cilj, bool odDruge, bool seciSifru);
// The register row `red` copied so into the first row of table Firma of
// `conn` (a row is added when the table is empty).
void upisiRedFirme(kovra::db::Connection &conn, const kovra::db::Recordset &red, bool odDruge, bool seciSifru);

} // namespace kovra::companies
