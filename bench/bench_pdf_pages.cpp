// Every report of the shipped definition file laid out over made-up rows and
// written to PDF twice, by the report's own writer and through Qt's PDF
// engine (the painter), both rendered with pdftoppm and compared pixel by
// pixel, and their pdftotext compared. Proof that the own writer draws what
// the painter draws; a plain program, run by hand:
//   bench_pdf_pages [dpi] [pages a report] [report ...]
// Prints per report: pages, which writer wrote it, the pixels that differ by
// more than the tolerance, the largest difference of a colour channel, and
// whether the text read back is the same.
//
// Before and after a change of the engine: `--keep DIR` keeps every report's
// laid-out pages (our saved-document format) and the own writer's PDF in DIR;
// a later run with `--before DIR` compares the laid-out pages with the kept
// ones (equal to the byte) and the own writer's rendered pages with the kept
// PDF's, pixel by pixel, with no tolerance.

#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Output.h"
#include "platform/report/PdfFile.h"
#include "platform/report/ReportError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

using namespace kovra::report;
using kovra::Value;

namespace {

const QString kDefinitions = QStringLiteral(KOVRA_SOURCE_DIR "/resources/reports/DevavUVA.xml");

// Rows answering every name a report asks for: its column list grows by
// each name the layout finds missing. Amounts vary by row, names and
// dates look like names and dates.
QStringList g_numbers;   // columns a report computes with, whatever their name says

// Some rows leave half of the amounts at zero, so that fields shown only
// for an amount shrink and close up.
bool zeroAt(const QString &column, int row) { return row % 5 == 3 && (qHash(column) & 1); }

Value madeUp(const QString &column, int row)
{
    const QString n = column.toLower();
    if (g_numbers.contains(column))
        return Value(zeroAt(column, row) ? kovra::Money() : kovra::Money::fromRaw(12345678 + qint64(row) * 1013579));
    static const QStringList texts = {"prezime", "ime", "naziv", "adresa", "opis", "mjesto", "mesto", "opstina", "opština",
                                      "firma", "banka", "racun", "račun", "jmb", "pib", "sifra", "šifra", "radnik",
                                      "tekst", "memo", "napomena", "poziv", "svrha", "ulica", "grad", "zanimanje", "oznaka"};
    if (n.contains(QLatin1String("datum")) || n.startsWith(QLatin1String("dat")))
        return Value(QDate(2026, 11, 1 + row % 28));
    if (n == QLatin1String("godina"))
        return Value(2026);
    if (n == QLatin1String("mesec") || n == QLatin1String("mjesec"))
        return Value(1 + row % 12);
    for (const QString &t : texts)
        if (n.contains(t))
            return Value(QStringLiteral("%1 Đurišić-%2").arg(column).arg(row + 1));
    return Value(zeroAt(column, row) ? kovra::Money() : kovra::Money::fromRaw(12345678 + qint64(row) * 1013579));
}

class AnySource : public DataSource {
public:
    explicit AnySource(int rows) : m_rows(rows) {}
    void add(const QString &c) { m_columns << c; }
    int rowCount() const override { return m_rows; }
    int columnCount() const override { return int(m_columns.size()); }
    QString columnName(int c) const override { return m_columns.value(c); }
    Value value(int row, int c) const override { return madeUp(m_columns.value(c), row); }

private:
    int m_rows;
    QStringList m_columns;
};

bool layOut(const QString &name, int rows, Document *doc, QString *why)
{
    QStringList columns;
    for (int attempt = 0; attempt < 200; ++attempt) {
        auto report = DefinitionFile::load(kDefinitions, name);
        ReportEngine e;
        e.setReport(report);
        auto data = std::make_shared<AnySource>(rows);
        for (const QString &c : std::as_const(columns))
            data->add(c);
        e.setData(data);
        for (const Section &s : report->sections)
            for (const auto &f : s.fields)
                if (!f->subreportName.isEmpty())
                    e.setSubreportData(f->subreportName, data);
        e.setAuthor(QStringLiteral("Operater Test"));
        *doc = Document();
        if (e.run(doc) == ReportEngine::Result::Ok)
            return true;
        const QString err = e.lastError();
        const auto num = QRegularExpression(QStringLiteral("tekst '(\\w+) .*' nije broj")).match(err);
        if (num.hasMatch() && !g_numbers.contains(num.captured(1))) {
            g_numbers << num.captured(1);
            continue;
        }
        const auto m = QRegularExpression(QStringLiteral("Nepoznato ime u izrazu: (.+)$")).match(err);
        if (!m.hasMatch() || columns.contains(m.captured(1))) {
            *why = err;
            return false;
        }
        columns << m.captured(1).trimmed();
    }
    *why = QStringLiteral("too many names");
    return false;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Difference {
    qint64 pixels = 0;   // beyond the tolerance
    int largest = 0;     // largest difference of one channel, 0..255
    bool sameSize = true;
};

Difference compare(const QImage &a, const QImage &b, int tolerance)
{
    Difference d;
    if (a.size() != b.size()) {
        d.sameSize = false;
        return d;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int r = 0; r < x.height(); ++r) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(r));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            const int m = std::max({std::abs(qRed(p[c]) - qRed(q[c])), std::abs(qGreen(p[c]) - qGreen(q[c])),
                                    std::abs(qBlue(p[c]) - qBlue(q[c]))});
            d.largest = std::max(d.largest, m);
            if (m > tolerance)
                ++d.pixels;
        }
    }
    return d;
}

// The words read back, in order of the alphabet: pdftotext orders blocks by
// heuristics that sub-point differences of width can tip. A ligature the
// painter's file gives as its own character ("ﬁ") is read as the letters it
// stands for.
QStringList words(const QString &text)
{
    QStringList w = text.normalized(QString::NormalizationForm_KC).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    w.sort();
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString keepDir, beforeDir;
    for (int i = 0; i + 1 < args.size();) {
        if (args.at(i) == QLatin1String("--keep") || args.at(i) == QLatin1String("--before")) {
            (args.at(i) == QLatin1String("--keep") ? keepDir : beforeDir) = args.at(i + 1);
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    if (!keepDir.isEmpty())
        QDir().mkpath(keepDir);
    int sameAsBefore = 0, differentFromBefore = 0;
    const int dpi = args.isEmpty() ? 110 : args.takeFirst().toInt();
    const int pagesEach = args.isEmpty() ? 1 : args.takeFirst().toInt();
    const QStringList names = args.isEmpty() ? DefinitionFile::reportNames(kDefinitions) : args;
    const int tolerance = 64;
    QTemporaryDir dir;
    int same = 0, compared = 0, own = 0, failedLayout = 0;
    int worst = 0;
    qint64 worstPixels = 0;
    std::printf("%-28s %5s %-8s %9s %7s %s\n", "report", "pages", "writer", "pixels>64", "largest", "text");
    for (const QString &name : names) {
        Document doc;
        QString why;
        if (!layOut(name, 40, &doc, &why)) {
            std::printf("%-28s layout failed: %s\n", qPrintable(name), qPrintable(why.left(100)));
            ++failedLayout;
            continue;
        }
        Document cut = doc;
        while (cut.pages.size() > pagesEach)
            cut.pages.removeLast();
        QByteArray laidOut;
        {
            QBuffer b(&laidOut);
            b.open(QIODevice::WriteOnly);
            doc.save(&b);
        }
        const QString ownPdf = dir.filePath(name + QStringLiteral("-own.pdf"));
        const QString qtPdf = dir.filePath(name + QStringLiteral("-qt.pdf"));
        QFile f(ownPdf);
        f.open(QIODevice::WriteOnly);
        QString cannot;
        const OwnPdf result = writeOwnPdf(cut, f, true, {}, &cannot);
        f.close();
        const bool ownWrote = result == OwnPdf::Written;
        if (!ownWrote) {
            std::printf("%-28s %5d %-8s (the painter writes it: %s)\n", qPrintable(name), int(cut.pages.size()), "painter",
                        qPrintable(cannot));
            continue;
        }
        ++own;
        writePdfByPainter(cut, qtPdf, true);
        const QString dpiText = QString::number(dpi);
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), dpiText, QStringLiteral("-png"), ownPdf, dir.filePath(name + QStringLiteral("-own"))});
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), dpiText, QStringLiteral("-png"), qtPdf, dir.filePath(name + QStringLiteral("-qt"))});
        Difference total;
        const QStringList ownPngs = QDir(dir.path()).entryList({name + QStringLiteral("-own-*.png")}, QDir::Files, QDir::Name);
        for (const QString &png : ownPngs) {
            const QString other = QString(png).replace(name + QStringLiteral("-own-"), name + QStringLiteral("-qt-"));
            const Difference d = compare(QImage(dir.filePath(png)), QImage(dir.filePath(other)), tolerance);
            total.pixels += d.pixels;
            total.largest = std::max(total.largest, d.largest);
            total.sameSize = total.sameSize && d.sameSize;
        }
        const QString a = run(QStringLiteral("pdftotext"), {ownPdf, QStringLiteral("-")});
        const QString b = run(QStringLiteral("pdftotext"), {qtPdf, QStringLiteral("-")});
        const bool textSame = words(a) == words(b);
        ++compared;
        if (total.sameSize && total.pixels == 0 && textSame)
            ++same;
        worst = std::max(worst, total.largest);
        worstPixels = std::max(worstPixels, total.pixels);
        std::printf("%-28s %5d %-8s %9lld %7d %s%s  (%lld vs %lld bytes)\n", qPrintable(name), int(cut.pages.size()), "own",
                    qlonglong(total.pixels), total.largest, textSame ? "same" : "DIFFERS", total.sameSize ? "" : " SIZE DIFFERS",
                    qlonglong(QFileInfo(ownPdf).size()), qlonglong(QFileInfo(qtPdf).size()));
        if (!keepDir.isEmpty()) {
            QFile kept(QDir(keepDir).filePath(name + QStringLiteral(".kvrd")));
            if (kept.open(QIODevice::WriteOnly))
                kept.write(laidOut);
            QFile::remove(QDir(keepDir).filePath(name + QStringLiteral("-own.pdf")));
            QFile::copy(ownPdf, QDir(keepDir).filePath(name + QStringLiteral("-own.pdf")));
        }
        if (!beforeDir.isEmpty()) {
            QFile kept(QDir(beforeDir).filePath(name + QStringLiteral(".kvrd")));
            const bool modelSame = kept.open(QIODevice::ReadOnly) && kept.readAll() == laidOut;
            run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), dpiText, QStringLiteral("-png"),
                                             QDir(beforeDir).filePath(name + QStringLiteral("-own.pdf")),
                                             dir.filePath(name + QStringLiteral("-before"))});
            Difference change;
            int pagesCompared = 0;
            for (const QString &png : ownPngs) {
                const QString other = QString(png).replace(name + QStringLiteral("-own-"), name + QStringLiteral("-before-"));
                if (!QFileInfo::exists(dir.filePath(other))) {
                    change.sameSize = false;
                    continue;
                }
                const Difference d = compare(QImage(dir.filePath(png)), QImage(dir.filePath(other)), 0);
                change.pixels += d.pixels;
                change.largest = std::max(change.largest, d.largest);
                change.sameSize = change.sameSize && d.sameSize;
                ++pagesCompared;
            }
            const bool same = modelSame && change.sameSize && change.pixels == 0 && pagesCompared == ownPngs.size();
            ++(same ? sameAsBefore : differentFromBefore);
            std::printf("%-28s   against before: pages laid out %s, %d rendered pages, %lld pixels differ (largest %d)%s\n",
                        qPrintable(name), modelSame ? "equal" : "DIFFER", pagesCompared, qlonglong(change.pixels), change.largest,
                        change.sameSize ? "" : " SIZE OR PAGES DIFFER");
        }
        if (!textSame && qEnvironmentVariableIsSet("KOVRA_SHOW_TEXT"))
            std::printf("--- own\n%s\n--- painter\n%s\n", qPrintable(a.left(1500)), qPrintable(b.left(1500)));
        if (qEnvironmentVariableIsSet("KOVRA_KEEP_PDF")) {
            QFile::copy(ownPdf, QStringLiteral("/tmp/") + name + QStringLiteral("-own.pdf"));
            QFile::copy(qtPdf, QStringLiteral("/tmp/") + name + QStringLiteral("-qt.pdf"));
        }
    }
    std::printf("\n%d reports: %d not laid out, %d written by the own writer, %d compared, %d without a pixel beyond %d "
                "and with the same text; largest channel difference %d, most pixels beyond the tolerance on one report %lld\n",
                int(names.size()), failedLayout, own, compared, same, tolerance, worst, qlonglong(worstPixels));
    if (!beforeDir.isEmpty())
        std::printf("against %s: %d reports the same (laid-out pages equal, rendered pages equal to the pixel), %d differ\n",
                    qPrintable(beforeDir), sameAsBefore, differentFromBefore);
    return 0;
}
