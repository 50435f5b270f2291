#pragma once
// The report window: every printed output of the program. A caller creates a
// new window, sets it up (title, condition, parameters, margins, paper) and
// calls Prikaz with a report name of the report-definition file, the data
// and the options of the run. The window asks for the destination (print
// dialog), loads and binds the report, fills the employer's letterhead and
// the parameters while the report is laid out, and shows it in its
// previewer, prints it, or writes an RTF, HTML or PDF file. The same window
// previews table documents made from grids and recordsets (PrintTable,
// PrintRecordset).
//
// The window deletes itself when it closes.

#include "platform/db/Recordset.h"
#include "platform/report/Engine.h"
#include "platform/report/Output.h"
#include "platform/report/Previewer.h"
#include "platform/report/TableDocument.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QAbstractItemView;
class QAction;
class QLabel;
class QPrinter;
class QPushButton;

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::reports {

class FrmPrint;

class FrmIzvestaji : public QMainWindow, private kovra::report::ReportEvents {
    Q_OBJECT
public:
    explicit FrmIzvestaji(QWidget *parent = nullptr);
    ~FrmIzvestaji() override;

    // ---- public variables
    int naSta = 0;                   // 0 printer, 1 screen, 2 RTF, 3 PDF, 4 HTML, 5 cancelled
    QString NaslovDokumenta;
    QString UslovDokumenta;
    QString ZiroRacuni;
    bool bUcitan = false;
    bool bSubreport = false;
    bool bUsluge = false;

    // Stores a field-name/value pair written into the report field of that
    // name when the report opens; the 101st pair is ignored.
    void ParametarDodaj(const QString &sNazivPolja, const kovra::Value &sVrednost);
    // A column the report reads beside its rows' own, worked out from each
    // row (a figure the program computes, never written out again in a
    // report's expressions).
    using IzracunataKolona = std::function<kovra::Value(const kovra::report::DataSource &redovi, int red)>;
    void KolonaDodaj(const QString &ime, IzracunataKolona kolona);
    int brojParametara() const { return int(m_parametri.size()); }

    // ---- properties (twips). A margin takes a number of twips or a text
    // with a unit ("10mm", "1in", "2cm"); the getter gives twips.
    QVariant MarginLeft() const { return m_margin[0]; }
    QVariant MarginTop() const { return m_margin[1]; }
    QVariant MarginBottom() const { return m_margin[2]; }
    QVariant MarginRight() const { return m_margin[3]; }
    void setMarginLeft(const QVariant &v) { m_margin[0] = normalizujMarginu(v); }
    void setMarginTop(const QVariant &v) { m_margin[1] = normalizujMarginu(v); }
    void setMarginBottom(const QVariant &v) { m_margin[2] = normalizujMarginu(v); }
    void setMarginRight(const QVariant &v) { m_margin[3] = normalizujMarginu(v); }
    int PaperSize() const { return m_paperSize; }
    void setPaperSize(int code) { m_paperSize = code; }
    double PageHeight() const { return m_pageHeight; }
    void setPageHeight(double h) { m_pageHeight = std::round(h); m_paperSize = 256; }
    double PageWidth() const { return m_pageWidth; }
    void setPageWidth(double w) { m_pageWidth = w; }
    double Detalj() const { return m_detalj; }
    void setDetalj(double h) { m_detalj = h; }
    bool Ekran() const { return m_ekran; }
    void setEkran(bool naEkran) { m_ekran = naEkran; }
    // The previewer's orientation set before Prikaz: 0 portrait, 1 landscape (-1: the report's own).
    int Orientation() const { return m_orientation; }
    void setOrientation(int o) { m_orientation = o; }
    // The report-definition file: a bare name is looked up in the data folder;
    // empty means "Robno.xml".
    QString xmlFile();
    void setXmlFile(const QString &vData);

    // ---- running a report
    void Prikaz(const QString &sIzvestaj, kovra::db::RecordsetPtr mRecordset = {}, const QString &sFilter = {},
                const QString &sxmlFile = {}, bool bKopija = false, bool bModalPr = false, int iBrojPrimeraka = 0);
    void Ucitaj(const QString &sIzvestaj, kovra::db::RecordsetPtr mRecordset = {}, const QString &sFilter = {},
                const QString &sxmlFile = {}, bool bKopija = false);

    // ---- tables
    void PrintTable(kovra::datagrid::DataGrid *mTabela, const QString &sNaslov, bool Ekran0, int Orjentacija,
                    const QString &OpisDokumenta = {});
    void PrintTable(QAbstractItemView *mTabela, const QString &sNaslov, bool Ekran0, int Orjentacija,
                    const QString &OpisDokumenta = {});
    void PrintRecordset(kovra::db::RecordsetPtr rs, const QString &sNaslov, bool Ekran0, int Orjentacija);
    // The table a recordset gives (widths measured on the first 101 rows,
    // stretched to 95 % of the printable width). Empty when the recordset is
    // closed or stands outside its rows.
    static kovra::report::TableSpec RenderRecordset(kovra::db::RecordsetPtr rs, double maxh, bool cirilica = false);
    // The table a grid gives: visible columns of every split, widths x 1.4.
    static kovra::report::TableSpec tabelaIzGrida(kovra::datagrid::DataGrid *grid);
    static kovra::report::TableSpec tabelaIzPogleda(QAbstractItemView *view);

    // ---- preview commands
    void PromeniPogled(int i);       // 0 zoom in, 1 zoom out, 2 fit the page
    void ProizvoljanPogled();
    void PromeniStranu(int i);       // 0 first, 1 previous, 2 next, 3 last
    void IdiNaStranu();
    void TraziTekst(QString &tekst);
    void PrikaziPodatkeIzvestaja();
    void mnuPrint(int index);
    void stampaj();                  // the print command (printer dialog)
    // With a printer installed, true. Without one the clerk hears so and is
    // offered a PDF file instead: true when he chose one (the printer then
    // writes it).
    bool stampacIliPdf();

    // ---- for the print dialog and tests
    QPrinter *stampac() const { return m_printer.get(); }
    bool radi() const { return m_engine.busy() || m_printing; }
    int stranaURadu() const { return m_printing ? m_printPage : m_engine.currentPage(); }
    void prekini();
    void zatvori();                  // unloads the window
    // Prints the document shown with `copies` copies, without a printer dialog.
    bool stampajDokument(int copies, const kovra::report::PageProgress &progress);
    kovra::report::Previewer *vp() const { return m_vp; }
    kovra::report::ReportEngine &vsr() { return m_engine; }
    const kovra::report::Document &dokument() const { return m_vp->document(); }
    QString izvestaj() const { return m_izvestaj; }
    QString statusTekst(int panel) const;
    QPushButton *cmdStop() const { return m_cmdStop; }
    QAction *pageAction(int i) const { return m_mnuPage[i]; }
    QPushButton *pageButton(int i) const { return m_cmdPage[i]; }
    QString poslednjiFajl() const { return m_poslednjiFajl; }   // the file the last run wrote
    bool ekonomicnaStampa() const { return m_ekonomicna; }

    // Tests: called instead of waiting for a modally shown window to close.
    using ModalRunner = std::function<void(FrmIzvestaji &)>;
    static void setModalRunner(ModalRunner r);
    // Tests: the printer dialog of the print command (true: print).
    using PrintDialogRunner = std::function<bool(QPrinter &)>;
    static void setPrintDialogRunner(PrintDialogRunner r);

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Report events
    void reportOpen(kovra::report::Report &r) override;
    void reportClose(kovra::report::Report &r) override;
    bool noData(kovra::report::Report &r) override;
    void newPage(int pageCount) override;
    void sectionFormat(kovra::report::Report &r, kovra::report::Section &s) override;
    void sectionPrint(kovra::report::Report &r, kovra::report::Section &s) override;
    void error(int number, const QString &description) override;

    static QVariant normalizujMarginu(const QVariant &v);
    void izgradi();
    void osveziStatus();
    bool renderuj();                 // lays the loaded report out into the previewer
    void prikaziModalno();
    void prikaziTabelu(const kovra::report::TableSpec &t, const QString &naslov, const QString &opis, bool ekran,
                       bool landscape, bool recordset);
    QString predlozenoIme() const;
    bool zapisiFajl(const QString &path, int typeCode);
    static void javiGdeJeSnimljen(const QString &path);

    kovra::report::ReportEngine m_engine;
    kovra::report::Previewer *m_vp = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    QList<QPair<QString, QString>> m_parametri;
    QList<QPair<QString, IzracunataKolona>> m_kolone;
    QHash<QString, kovra::Value> m_vrednostiParametara;   // the values as given, bound to record-source placeholders
    QVariant m_margin[4];
    int m_paperSize = 0;
    double m_pageHeight = 0, m_pageWidth = 0, m_detalj = 0;
    bool m_ekran = false;
    int m_orientation = -1;
    QString m_xmlFile;
    QString m_izvestaj;
    bool m_ekonomicna = false;
    bool m_prikaziKasnije = false;
    bool m_printing = false;
    int m_printPage = 0;
    kovra::db::RecordsetPtr m_rs;        // the data source's recordset
    QString m_recordSource;              // or its query text
    QString m_filter;
    QString m_poslednjiFajl;
    // letterhead
    QString m_tekstAdrese, m_tekstMemoranduma, m_slikaMemoranduma;
    bool m_sekcijaPripremljena[12] = {};
    // window furniture
    QPushButton *m_cmdPrint = nullptr;
    QPushButton *m_cmdStop = nullptr;
    QPushButton *m_cmdZoom[3] = {};
    QPushButton *m_cmdPage[4] = {};
    QAction *m_mnuPage[6] = {};
    QLabel *m_panel[3] = {};
    QPointer<FrmPrint> m_dialog;
};

} // namespace kovra::reports
