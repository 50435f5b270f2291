// Report engine timing: a 10,000-row grouped list laid out and written as
// PDF. Also renders any sample report of the shipped definition file to PDF
// (scripts/render-sample-report uses it):
//   bench_report                                   timing run
//   bench_report --render <report> <out.pdf> [rows] [definition.xml]

#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Output.h"
#include "platform/report/ReportError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace kovra::report;

namespace {

// Makes n worker rows whose values follow only from the index, so two runs lay out the same list.
// For i = 0 the number is 00001 and the JMBG 0101990000000, the fixed 0101990 plus six digits, 13
// characters in all. The order of values in a row must match the column names given to the source.
std::shared_ptr<MemoryDataSource> workers(int n)
{
    auto d = std::make_shared<MemoryDataSource>(QStringList{"Radnik", "Prezime", "Ime", "Opstina", "Bruto", "Neto", "JMBG"});
    static const char *const opstine[] = {"Bar", "Budva", "Kotor", "Nikšić", "Podgorica"};
    // The municipality is picked by i % 5, so neighbouring rows differ in it and the list does not
    // arrive grouped. The index is widened to qint64 before the multiplication so that a large n
    // does not overflow int.
    for (int i = 0; i < n; ++i)
        d->addRow({kovra::Value(QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'))),
                   kovra::Value(QStringLiteral("Prezime%1").arg(i + 1)), kovra::Value(QStringLiteral("Ime%1").arg(i + 1)),
                   kovra::Value(QString::fromUtf8(opstine[i % 5])), kovra::Value(kovra::Money::fromRaw(8000000 + qint64(i) * 1234)),
                   kovra::Value(kovra::Money::fromRaw(5600000 + qint64(i) * 987)),
                   kovra::Value(QStringLiteral("0101990%1").arg(i, 6, 10, QLatin1Char('0')))});
    return d;
}

// Gives twelve monthly rows for each of n workers, 720 for n = 60. Radnik is formatted as in
// workers(), so the same number names the same worker in both sources. Net stays at 70% of gross:
// month 1 has 1010 and 707, month 12 has 1120 and 784.
std::shared_ptr<MemoryDataSource> cardLines(int n)
{
    auto d = std::make_shared<MemoryDataSource>(QStringList{"Radnik", "Godina", "Mesec", "Bruto", "Neto"});
    for (int w = 0; w < n; ++w)
        for (int m = 1; m <= 12; ++m)
            d->addRow({kovra::Value(QStringLiteral("%1").arg(w + 1, 5, 10, QLatin1Char('0'))), kovra::Value(2024), kovra::Value(m),
                       kovra::Value(kovra::Money::fromUnits(1000 + 10 * m)), kovra::Value(kovra::Money::fromUnits(700 + 7 * m))});
    return d;
}

// The source folder is joined in at compile time, so the default works only while that tree stays
// where it was built.
QString defaultDefinitions() { return QStringLiteral(KOVRA_SOURCE_DIR "/resources/reports/DevavUVA.xml"); }

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Taken from the application and not from argv: Qt has by then removed the options it handles
    // itself, such as -platform, so the positions tested below hold.
    const QStringList args = app.arguments();
    try {
        // The four are the program name, --render, the report and the output file; row count and
        // definition file may follow, in that order.
        if (args.size() >= 4 && args.at(1) == QLatin1String("--render")) {
            const QString name = args.at(2), out = args.at(3);
            const int rows = args.size() > 4 ? args.at(4).toInt() : 60;
            const QString xml = args.size() > 5 ? args.at(5) : defaultDefinitions();
            auto report = DefinitionFile::load(xml, name);
            // field() gives null for a name the report lacks, so one set of sample texts serves
            // reports with different fields.
            if (Field *f = report->field(QStringLiteral("TekstMemo"))) {
                f->setText(QStringLiteral("Primjer d.o.o. Podgorica"));
                f->visible = true;
            }
            if (Field *f = report->field(QStringLiteral("AdresaFirme")))
                f->setText(QStringLiteral("Njegoševa 1, Telefon: 020 123 456, PIB: 02012345"));
            const char *params[][2] = {{"ImeRadnika", "Marko Marković"}, {"JMBG", "0101990210011"}, {"Period", "januar - jun 2024"},
                                       {"Iznos", "1234.5"}, {"Svrha", "podizanja kredita"}, {"hFirma", "Primjer d.o.o."},
                                       {"Broj", "17/2024"}, {"DatumIzdavanja", "15.07.2024"}};
            for (auto &p : params)
                if (Field *f = report->field(QString::fromUtf8(p[0])))
                    f->setText(QString::fromUtf8(p[1]));
            ReportEngine e;
            e.setReport(report);
            if (report->data.isEmpty() == false || name != QLatin1String("PotvrdaOZaradi"))
                e.setData(workers(rows));
            if (name == QLatin1String("PotvrdaOZaradi"))
                e.setData({});
            // Set whatever the report is, with the same row count as the main list, so its worker
            // numbers run over the same range.
            e.setSubreportData(QStringLiteral("KarticaRadnikaStavke"), cardLines(rows));
            e.setAuthor(QStringLiteral("render-sample-report"));
            Document doc;
            if (e.run(&doc) != ReportEngine::Result::Ok) {
                std::fprintf(stderr, "layout failed: %s\n", qPrintable(e.lastError()));
                return 1;
            }
            writePdf(doc, out);
            std::printf("%s: %d pages -> %s\n", qPrintable(name), doc.pageCount(), qPrintable(out));
            return 0;
        }
        QTemporaryDir dir;
        auto report = DefinitionFile::load(defaultDefinitions(), QStringLiteral("NetoPoOpstinama"));
        ReportEngine e;
        e.setReport(report);
        e.setData(workers(10000));
        QElapsedTimer t;
        // Started only after the definition is loaded and the 10,000 rows are made, so neither
        // counts as layout time.
        t.start();
        Document doc;
        e.run(&doc);
        const qint64 layout = t.elapsed();
        writePdf(doc, dir.filePath(QStringLiteral("big.pdf")));
        const qint64 total = t.elapsed();
        writeHtml(doc, dir.filePath(QStringLiteral("big.htm")));
        const qint64 html = t.elapsed() - total;
        writeRtf(doc, dir.filePath(QStringLiteral("big.rtf")));
        // The timer is never restarted, so each figure is a difference of running readings.
        // Readings of 300, 500, 650 and 700 ms give layout 300, PDF 200, HTML 150 and RTF 50; the
        // printed total is 500, layout and PDF only.
        const qint64 rtf = t.elapsed() - total - html;
        std::printf("10000 rows, %d pages: layout %lld ms, PDF %lld ms (total %lld ms), HTML %lld ms, RTF %lld ms\n",
                    doc.pageCount(), layout, total - layout, total, html, rtf);
    } catch (const ReportError &err) {
        // Takes a ReportError from both the render and the timing branch; a layout that fails in
        // the render branch by its result is reported there instead.
        std::fprintf(stderr, "error %d: %s\n", err.number(), qPrintable(err.description()));
        return 1;
    }
    return 0;
}
