#pragma once
// "Prepis podataka iz baze RIS": one month's hours per worker and kind from
// the outside attendance database (or the time-attendance view SatiSpica,
// or the transfer file SatiRis.xml) into table Sati of the current run, then
// into the run's lines, each recomputed. The outside database is reached on
// a connection of its own with the configured text and query; its password
// lives in the protected store or is asked for.

#include "RisUvoz.h"
#include "platform/db/Recordset.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kovra::datagrid { class DataGrid; }

namespace kovra::registry {

class FrmRIS : public QDialog {
    Q_OBJECT
public:
    explicit FrmRIS(QWidget *parent = nullptr);
    ~FrmRIS() override;

    // Sets the window up and shows it modally. `posleObracuna` runs after
    // "Obračun" (the main window reads its run again); `status` shows the
    // worker being computed.
    static void Prikaz(QWidget *parent = nullptr, std::function<void()> posleObracuna = {},
                       std::function<void(const QString &)> status = {});
    // The opening without the showing.
    void otvori();

    // The buttons.
    bool Selektuj();
    void Prepis();
    void SnimiXmlDugme();
    void UcitajIzFajla();
    void Pregled();
    void Kontrola();
    void UpisSatiUObracun();

    // The hidden boxes: what leaving them does.
    void postaviKonekciju(const QString &tekst);
    // A query typed into the box, used by this window; only a logged-in
    // administrator may change it (anyone else is told so).
    void postaviUpit(const QString &tekst);
    static bool smeMenjatiUpit();
    void prikaziPolja(bool da);

    // ---- for tests
    QString konekcija() const { return m_konekcija; }
    QString upit() const { return m_upit; }
    bool rezimSpica() const { return m_spica; }
    QString putanjaXml() const { return m_xml; }
    kovra::db::RecordsetPtr rsRis() const { return m_rsRis; }
    QPushButton *dugme(const QString &ime) const { return m_dugmad.value(ime); }
    QLineEdit *txtKonekcija() const { return m_txtKonekcija; }
    QPlainTextEdit *txtUpit() const { return m_txtUpit; }
    kovra::datagrid::DataGrid *grid() const { return m_grid; }
    QLabel *natpisGrida() const { return m_natpis; }
    QProgressBar *pb1() const { return m_pb; }

    // Where the transfer file lives: the company's data folder.
    static QString putanjaFajla();
    // The key of the outside password in the protected store.
    static QString kljucLozinke();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    bool OtvoriKonekciju();
    void prikaziRs(kovra::db::RecordsetPtr rs, const QString &natpis);
    // "Pregled" (false) or "Kontrola" (true) in the grid.
    void prikaziListu(bool kontrola);
    void posleUnosa();
    // After a copy or a file: the attendance numbers no worker carries, named.
    void javiNepoznate(const QList<ris::RedSati> &redovi);
    // The audit entry of a replaced or added set of imported rows.
    void zapisi(const QString &dogadjaj, int redova, bool zameni);
    // True when the rows are to be copied; *zameni when the run's rows go first.
    bool pitajZamenu(bool *zameni);
    void snimiXml(kovra::db::Recordset &rs);
    void omoguci(bool da);

    QString m_konekcija;      // never with a password
    QString m_lozinka;        // from a stored text that still carried one, or asked; kept in memory only
    QString m_upit;
    QString m_xml;
    bool m_spica = false;
    std::unique_ptr<kovra::db::Connection> m_spoljna;   // an embedded or ODBC attendance database
    kovra::db::ConnectionInfo m_server;                 // a PostgreSQL one: a connection per selection
    QString m_serverLozinka;
    kovra::db::RecordsetPtr m_rsRis;       // what the grid shows
    kovra::db::RecordsetPtr m_selekcija;   // the last selection, what "Prepis" copies
    std::function<void()> m_posleObracuna;
    std::function<void(const QString &)> m_status;

    QHash<QString, QPushButton *> m_dugmad;
    QLineEdit *m_txtKonekcija = nullptr;
    QPlainTextEdit *m_txtUpit = nullptr;
    QProgressBar *m_pb = nullptr;
    QLabel *m_natpis = nullptr;
    kovra::datagrid::DataGrid *m_grid = nullptr;
};

} // namespace kovra::registry
