#pragma once
// The window that posts the current run as one journal into the general
// ledger ("Knjizenje obracuna u finansijsko knjigovodstvo"), finds the
// ledger through the system database and previews the journal as report
// "Nalog" for users without the accounting package.

#include "Knjigovodstvo.h"
#include "Knjizenje.h"
#include "Rekapitulacija.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::db {
class Connection;
}

namespace kovra::recap {

class FrmKnjizi : public QDialog {
    Q_OBJECT
public:
    // `datumObracuna`: the date of the run's header.
    FrmKnjizi(const RekapObracun &obracun, const QDate &datumObracuna, QWidget *parent = nullptr);
    ~FrmKnjizi() override;

    // A new window each time, shown modally over `owner`.
    static void Prikaz(const RekapObracun &obracun, const QDate &datumObracuna, QWidget *owner = nullptr);
    // Tests drive the window instead of a modal show.
    static std::function<void(FrmKnjizi &)> &testSkripta();

    // The boxes, by the names the rest of the program knows them.
    QLineEdit *txtKnj() const { return m_knj; }
    QLineEdit *txtGod() const { return m_god; }
    QLabel *lblFirma() const { return m_firma; }
    QLineEdit *text1(int i) const { return m_text1[i]; }
    QPushButton *cmdKnjizi() const { return m_knjizi; }
    QPushButton *cmdPrev() const { return m_prev; }

    // "&Knjizi": true when the journal was posted (the window then closes).
    bool knjizi();
    // "&Pregledaj nalog".
    void pregledaj();
    // Finds the ledger of the company code and year in the boxes.
    bool NadjiKnjigovodstvo();
    const PodaciNaloga &podaci() const { return m_podaci; }
    const IshodKnjizenja &poslednjeKnjizenje() const { return m_ishod; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    PodaciNaloga procitajPolja();
    void datumPromenjen();
    kovra::db::Connection *sistemska();

    RekapObracun m_obracun;
    PodaciNaloga m_podaci;
    IshodKnjizenja m_ishod;
    QLineEdit *m_knj = nullptr, *m_god = nullptr;
    QLineEdit *m_text1[6] = {};
    QLabel *m_firma = nullptr;
    QPushButton *m_prev = nullptr, *m_knjizi = nullptr, *m_izlaz = nullptr;
    std::unique_ptr<kovra::db::Connection> m_sis;     // own system-database connection, when opened here
    bool m_sisPokusan = false;
    NadjenoKnjigovodstvo m_nadjeno;                   // the last lookup that found a row
    QString m_poslednjiDatum;
};

} // namespace kovra::recap
