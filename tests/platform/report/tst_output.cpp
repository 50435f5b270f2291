// Writing laid-out reports: PDF (checked with pdftotext/pdfinfo), PNG, HTML
// and RTF parsed back, our saved-document format, and the speed of a long list.

#include "SampleData.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Output.h"
#include "platform/report/PdfFile.h"
#include "platform/report/ReportError.h"
#include "platform/report/TextMeasure.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace kovra::report;
using kovra::Money;
using kovra::Value;

namespace {

// Lays out the named report from the definitions file and returns its pages. A null `data`, as the
// form report passes, still goes to the engine, while `sub` is handed over only when it is set. It
// always goes under the one subreport name, whichever report is being run.
Document layout(const QString &name, DataSourcePtr data, DataSourcePtr sub = {})
{
    auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), name);
    ReportEngine e;
    e.setReport(r);
    e.setData(std::move(data));
    if (sub)
        e.setSubreportData(QStringLiteral("KarticaRadnikaStavke"), sub);
    e.setAuthor(QStringLiteral("Operater Test"));
    Document doc;
    // A failed run does not stop the test here. It is logged with the engine's own error, and the
    // document is returned as the run left it, so callers assert on the page count or the content.
    if (e.run(&doc) != ReportEngine::Result::Ok)
        qWarning() << "layout failed" << e.lastError();
    return doc;
}

// Runs a command-line tool, waits up to a minute and returns what it printed to standard output,
// read as UTF-8. Only that text is returned: a program that cannot be started gives an empty
// string, which then fails the caller's search for expected words.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the page count from the "Pages:" line that pdfinfo prints. Without such a line the result
// is -1, which no document's page count equals, so a comparison fails instead of passing by
// accident.
int pdfPages(const QString &path)
{
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Plain text of an RTF file: control words dropped, \uN decoded, groups of
// pictures and drawing objects skipped. Returns the number of \page too.
QString rtfText(const QByteArray &rtf, int *pageBreaks)
{
    QString out;
    int pages = 0;
    // `depth` counts the open braces. `skipDepth` holds the depth of the group being skipped, or
    // -1 while text is being collected; text and control words count only when it is negative.
    int depth = 0, skipDepth = -1;
    for (int i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') { ++depth; continue; }
        // The check comes before the decrement because `skipDepth` was noted inside the group. For
        // a \pict met at depth 2, the brace that closes depth 2 ends the skipping.
        if (c == '}') { if (depth == skipDepth) skipDepth = -1; --depth; continue; }
        if (c == '\\') {
            // At the very last byte there is no next character, so 0 stands in for it and matches
            // none of the cases below.
            const char n = i + 1 < rtf.size() ? rtf[i + 1] : 0;
            // An escaped backslash or brace is text, not structure. It is consumed here as a pair,
            // so it never reaches the depth counting above.
            if (n == '\\' || n == '{' || n == '}') { if (skipDepth < 0) out += QLatin1Char(n); ++i; continue; }
            int j = i + 1;
            // In RTF, \* marks a destination that a reader may ignore if it does not know it, so
            // the rest of the group is passed over.
            if (n == '*') { skipDepth = depth; i = j; continue; }
            while (j < rtf.size() && isalpha(uchar(rtf[j]))) ++j;
            // The word is the whole run of letters, so \pard is read as "pard" and not taken for
            // \par.
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            int k = j;
            if (k < rtf.size() && (rtf[k] == '-' || isdigit(uchar(rtf[k])))) { ++k; while (k < rtf.size() && isdigit(uchar(rtf[k]))) ++k; }
            const QByteArray num = rtf.mid(j, k - j);
            // One blank after a control word only ends it and is not part of the text. A second
            // blank would be text.
            if (k < rtf.size() && rtf[k] == ' ') ++k;
            // These groups hold binary, font, colour or metadata content that would otherwise end
            // up in the text as stray characters.
            if (word == "pict" || word == "fonttbl" || word == "colortbl" || word == "info") skipDepth = depth;
            if (skipDepth < 0) {
                // Words inside a skipped group have no effect, so only page breaks of the text
                // itself are counted.
                if (word == "page") ++pages;
                else if (word == "par" || word == "line") out += QLatin1Char('\n');
                else if (word == "u") { out += QChar(ushort(short(num.toInt()))); if (k < rtf.size() && rtf[k] == '?') ++k; }
            }
            // The loop adds one to `i`, so stepping back by one makes it go on exactly at `k`, the
            // first character not yet read.
            i = k - 1;
            continue;
        }
        // Raw line ends in an RTF file only break up the source; real line breaks come as \par or
        // \line and are added above.
        if (c == '\n' || c == '\r') continue;
        if (skipDepth < 0) out += QLatin1Char(c);
    }
    if (pageBreaks) *pageBreaks = pages;
    return out;
}

// A page of texts of every alignment, wrapped and not, that fit, wrap to
// several lines, run out of their box (clipped), with line breaks, blanks at
// the end, a ligature ("fi"), Cyrillic; each twice, elsewhere, as a repeated
// label is. With `shapes`: grey bands, framed and rounded boxes, lines of
// several widths and colours, a picture in each of its modes.
Document textsPage(bool shapes)
{
    Document doc;
    doc.title = QStringLiteral("Tekstovi");
    doc.pages.append(Page());
    const QStringList texts = {QStringLiteral("Neto zarada"), QStringLiteral("1.234.567,89"),
                               QStringLiteral("Doprinos za penzijsko i invalidsko osiguranje na teret zaposlenog"),
                               QStringLiteral("Prvi red\nDrugi red\r\nTreći red"), QStringLiteral("Ђорђе Шћепановић"),
                               QStringLiteral("Strana 1 od 4400"), QStringLiteral("X"), QStringLiteral("Ukupno:  "),
                               QStringLiteral("Poziv na broj   97 "), QStringLiteral(" "), QStringLiteral("Koeficijent fizičkih lica")};
    // The bits have the same values as Qt's alignment flags: 0x1 left, 0x2 right, 0x4 centred, 0x8
    // justified, with 0x20 top, 0x40 bottom and 0x80 middle. Seven combinations are used, and the
    // index also selects font and column below.
    const int aligns[] = {0x1 | 0x80, 0x2 | 0x80, 0x4 | 0x80, 0x1 | 0x20, 0x2 | 0x40, 0x4 | 0x40, 0x8 | 0x20};
    // Sizes are in twentieths of a point, 1440 to the inch. The 200 high box is thus 10 points,
    // hardly more than the 8 to 10 point fonts, so a wrapped text runs out of it.
    const QSize boxes[] = {{2400, 300}, {900, 260}, {3000, 900}, {1500, 200}};
    int y = 600;
    for (int pass = 0; pass < 2; ++pass)
        for (int t = 0; t < texts.size(); ++t)
            for (int a = 0; a < 7; ++a) {
                PageItem it;
                it.text = texts.at(t);
                it.align = aligns[a];
                // Adding `pass` flips the wrapping the second time round, so each text is drawn
                // with every alignment both wrapped and unwrapped.
                it.wordWrap = (t + a + pass) % 2 == 0;
                FontSpec font;
                // Sizes go 8, 9, 10 with the column. Bold, italic and the fixed-width family each
                // belong to one alignment index, which puts four different faces on the page; the
                // font subset test counts on at least three of them.
                font.size = 8 + (a % 3);
                font.bold = a == 2;
                font.italic = a == 4;
                if (a == 5)
                    font.family = QStringLiteral("Courier New");
                it.font = doc.fontIndex(font);
                const QSize box = boxes[(t + a) % 4];
                // Three columns stand 3400 apart, and the second pass is shifted by 120. Rows are
                // closer together than many boxes are high, so neighbours may overlap; the
                // comparing tests draw the same overlap on both sides.
                it.rect = QRect(600 + (a % 3) * 3400 + pass * 120, y, box.width(), box.height());
                // The row moves on after alignments 2 and 5, twice 220 for each text. Eleven texts
                // in two passes add 9680 to the starting 600, so the texts begin no lower than
                // 10280 and stay clear of the shapes from 15000 down.
                if (a % 3 == 2)
                    y += 220;
                doc.pages[0].items.append(it);
            }
    if (shapes) {
        // Appends one item and returns a pointer to it, for the fields that the parameters do not
        // cover. The pointer lies inside the page's list and may dangle after the next append, so
        // use it before calling `add` again.
        auto add = [&doc](PageItem::Kind kind, QRect r, QColor fore, QColor back, int pen, int corner = 0) {
            PageItem it;
            it.kind = kind;
            it.rect = r;
            it.foreColor = doc.colorIndex(fore);
            it.backColor = doc.colorIndex(back);
            it.pen = pen;
            it.corner = corner;
            doc.pages[0].items.append(it);
            return &doc.pages[0].items.last();
        };
        add(PageItem::Box, QRect(600, 15000, 10000, 300), Qt::black, QColor(0xd9, 0xd9, 0xd9), 0);
        add(PageItem::Box, QRect(600, 15400, 3000, 600), Qt::black, QColor(), 15);
        add(PageItem::Box, QRect(3800, 15400, 3000, 600), QColor(0x20, 0x40, 0x80), QColor(0xee, 0xee, 0xee), 20, 240);
        // A line is a rectangle without height, or without width for the vertical one further
        // down.
        add(PageItem::Line, QRect(600, 16100, 10000, 0), Qt::black, QColor(), 10);
        add(PageItem::Line, QRect(600, 16200, 5000, 0), Qt::red, QColor(), 30);
        add(PageItem::Line, QRect(7000, 15400, 0, 600), Qt::black, QColor(), 0);
        PageItem *label = add(PageItem::Text, QRect(7200, 15400, 3000, 300), Qt::blue, QColor(0xff, 0xff, 0xcc), 10);
        label->text = QStringLiteral("Obojen tekst");
        // The picture is transparent with a green left half and a red strip across the middle of
        // the right half. A picture that is flipped, shifted or loses its transparency therefore
        // looks different.
        QImage pic(60, 30, QImage::Format_ARGB32);
        pic.fill(Qt::transparent);
        QPainter pp(&pic);
        pp.fillRect(0, 0, 30, 30, Qt::darkGreen);
        pp.fillRect(30, 10, 30, 10, QColor(200, 0, 0));
        pp.end();
        // The picture is twice as wide as high, while its frames are 1000 by 700. The proportions
        // differ, so stretching and keeping the shape cannot give the same result.
        const PictureMode modes[] = {PictureMode::Stretch, PictureMode::Zoom, PictureMode::Clip};
        for (int m = 0; m < 3; ++m) {
            PageItem *p = add(PageItem::Picture, QRect(7200 + m * 1200, 15800, 1000, 700), Qt::black, QColor(), m == 1 ? 10 : 0);
            p->image = doc.imageIndex(pic);
            p->pictureMode = modes[m];
        }
    }
    return doc;
}

// The pages of a PDF file rendered by pdftoppm.
QList<QImage> rendered(const QString &pdf, int dpi, const QString &prefix)
{
    // Has pdftoppm write one PNG for each page as prefix-number.png and loads them. The tool pads
    // the numbers to equal length, so sorting by name gives page order. The prefix must belong to
    // one PDF only, because every matching file in the folder is picked up.
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, prefix});
    p.waitForFinished(60000);
    QList<QImage> pages;
    const QFileInfo fi(prefix);
    for (const QString &f : QDir(fi.absolutePath()).entryList({fi.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
        pages << QImage(fi.absoluteDir().filePath(f));
    return pages;
}

// Pixels of two renderings whose colour differs by more than edge smoothing
// makes of a glyph placed a hundredth of a point apart, and the largest
// difference of one channel.
int differingPixels(const QImage &a, const QImage &b, int *largest)
{
    // Pages of different size cannot be compared pixel by pixel. The result is then one more than
    // all the pixels of `a`, far above what the caller tolerates for a page, and `largest` stays
    // as it was.
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    // Both are brought to the same format without alpha, so that only the visible colour is
    // compared.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            // The channel that differs most decides. Grey 100 against grey 190 gives 90, which is
            // not counted but still raises `largest`. The caller has to set `largest` to 0
            // beforehand.
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            *largest = std::max(*largest, d);
            if (d > 96)
                ++n;
        }
    return n;
}

// Splits text at any white space and sorts the words. Two files may give their text in a different
// order or spacing and still compare equal, but a missing, extra or repeated word shows, since
// duplicates are kept.
QStringList wordsOf(const QString &text)
{
    // A ligature the painter's file gives as its own character reads as its letters.
    QStringList w = text.normalized(QString::NormalizationForm_KC).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    w.sort();
    return w;
}

} // namespace

// Qt Test runs each private slot as a test, once for each row set up by the slot of the same name
// ending in _data. The slots share only the temporary folder; those that read a PDF back skip that
// part where the tools are not installed.
class TestOutput : public QObject {
    Q_OBJECT
private:
    // Removed with all its files when the test object is destroyed. Tests share it, so a new test
    // needs file names of its own.
    QTemporaryDir m_dir;
    // Looks for pdftotext alone and takes it as a sign for pdfinfo, pdftoppm and pdffonts too,
    // which the Poppler utilities bring along together.
    bool havePoppler() const { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

    // The rows for both tests that call placedAsShaped(). It stands outside the slots so that Qt
    // does not run it as a test, and its column names must match those fetched there.
    static void fontRows()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("Arial 9") << "Arial" << 9.0 << false << false;
        QTest::newRow("Arial 8 bold") << "Arial" << 8.0 << true << false;
        QTest::newRow("Arial 10.5") << "Arial" << 10.5 << false << false;
        QTest::newRow("Times New Roman 11 italic") << "Times New Roman" << 11.0 << false << true;
        QTest::newRow("Courier New 7") << "Courier New" << 7.0 << false << false;
    }

    // Each text of `texts` in the row's font twice, right-aligned: in a wide
    // box (placed from kept advances where it can be) and in one with little
    // room to spare (always shaped). Both give the same glyphs, the same
    // adjustments and the same place against the box's right edge.
    static void placedAsShaped(const QStringList &texts)
    {
        // Fetching works in a helper because it reads the current row of the running test. The
        // helper can therefore be called only from a test whose data comes from fontRows().
        QFETCH(QString, family);
        QFETCH(double, size);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFont font(family);
        // Twenty pixels to the point makes one pixel of the metrics one unit of the page. A size
        // of 10.5 gives 210, and the widths measured below can be used for the boxes as they are.
        font.setPixelSize(int(std::lround(size * 20)));
        font.setBold(bold);
        font.setItalic(italic);
        const QFontMetricsF fm(font);
        const int em = int(std::lround(size * 20));
        Document doc;
        doc.pages.append(Page());
        int y = 300;
        for (const QString &t : texts) {
            PageItem wide, tight;
            wide.text = tight.text = t;
            FontSpec spec;
            spec.family = family;
            spec.size = size;
            spec.bold = bold;
            spec.italic = italic;
            wide.font = tight.font = doc.fontIndex(spec);
            wide.align = tight.align = 0x2 | 0x20;   // right, top
            const int height = em * 2;
            wide.rect = QRect(600, y, 4400, height);   // right edge 5000
            // The tight box holds the text, both insets and six tenths of an em. At 9 points an em
            // is 180 units, which leaves 108 to spare. The wide box always has 4400 units.
            const int width = int(std::ceil(fm.horizontalAdvance(t))) + 2 * TextInset + em * 6 / 10;
            // The left edge is worked out from the fixed right edge, so the two boxes of a text
            // end exactly 6000 apart whatever its width. The position check below relies on this.
            tight.rect = QRect(11000 - width, y, width, height);   // right edge 11000
            // The order matters: the runs found in the file are paired as wide first, tight
            // second.
            doc.pages.last().items << wide << tight;
            y += height;
            if (y > 16000) {
                doc.pages.append(Page());
                y = 300;
            }
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString why;
        // Written without compression, so that the text operators can be searched for in the
        // file's bytes.
        QVERIFY2(writeOwnPdf(doc, buffer, false, {}, &why) == OwnPdf::Written, qPrintable(why));
        // Each text: "1 0 0 -1 x y Tm [...] TJ", the two of a text one after the other.
        static const QRegularExpression textRun(QStringLiteral("1 0 0 -1 (\\S+) (\\S+) Tm (\\[[^\\]]*\\] TJ)"));
        QList<QRegularExpressionMatch> runs;
        for (auto m = textRun.globalMatch(QString::fromLatin1(buffer.data())); m.hasNext();)
            runs << m.next();
        // Each item must give exactly one run. Otherwise the pairs below would slip and compare
        // different texts. A failing check returns from this helper only, so callers have nothing
        // left to do after it.
        QCOMPARE(runs.size(), 2 * texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QRegularExpressionMatch &a = runs.at(2 * i), &b = runs.at(2 * i + 1);
            const QString what = texts.at(i) + QStringLiteral(": ") + a.captured(0) + QStringLiteral(" / ") + b.captured(0);
            // The bracketed part holds the glyphs with their adjustments and has to agree
            // character for character.
            QVERIFY2(a.captured(3) == b.captured(3), qPrintable(what));
            // Both texts are right-aligned, so equal distance from their right edges means that
            // the starts also lie 6000 apart, within a small tolerance for the decimals written. A
            // kept width differing from the shaped one would move one of the starts.
            QVERIFY2(std::abs(b.captured(1).toDouble() - a.captured(1).toDouble() - 6000) < 0.0015, qPrintable(what));
            QVERIFY2(a.captured(2) == b.captured(2), qPrintable(what));
        }
    }

private Q_SLOTS:
    // Qt runs this slot first and leaves out the tests if it fails. The expected amounts, such as
    // "5.460,00", depend on the decimal comma.
    void initTestCase() { QCOMPARE(Money::defaultLocale().decimalPoint(), QStringLiteral(",")); }

    void pdfOfEverySample_data()
    {
        // A negative row count stands for a report without a data source; otherwise it is the
        // number of workers to make up.
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("list") << "NetoPoOpstinama" << 90
                              << QStringList{"Opština: Budva", "Ukupno Budva (radnika: 30)", "Svega (radnika: 90)", "Prezime00090 Ime90"};
        QTest::newRow("form") << "PotvrdaOZaradi" << -1 << QStringList{"POTVRDA", "Odgovorno lice", "M.P."};
        QTest::newRow("subreport") << "KarticaRadnika" << 12 << QStringList{"0012 - Prezime00012 Ime12", "Mjesec", "12/2024", "5.460,00"};
    }
    void pdfOfEverySample()
    {
        QFETCH(QString, report);
        QFETCH(int, rows);
        QFETCH(QStringList, expected);
        // The subreport's lines go along with every report that has rows, so the list receives
        // them too. The form gets neither source.
        const Document doc = rows < 0 ? layout(report, {}) : layout(report, test::workers(rows), test::cardLines(rows, 12));
        QVERIFY(doc.pageCount() > 0);
        const QString pdf = m_dir.filePath(report + QStringLiteral(".pdf"));
        writePdf(doc, pdf);
        QVERIFY(QFileInfo(pdf).size() > 1000);
        // Skipping only here means that laying out and writing are checked even on a machine
        // without the tools.
        if (!havePoppler())
            QSKIP("pdftotext is not installed");
        QCOMPARE(pdfPages(pdf), doc.pageCount());
        // The option -layout keeps texts of one printed line together, which expected texts with
        // several words need; the last argument sends the result to standard output.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (const QString &e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" not in:\n") + text.left(2000)));
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(doc.title), qPrintable(info));
        // The author travels in the document's metadata.
        const QString meta = run(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf});
        QVERIFY2(meta.contains(QStringLiteral("Operater Test")), qPrintable(meta));
    }

    void pngLooksLikeAPage()
    {
        const Document doc = layout(QStringLiteral("NetoPoOpstinama"), test::workers(40));
        const QImage img = pageImage(doc, 0, 96);
        // The page is measured in 1440ths of an inch and the image has 96 dots to the inch. A page
        // 11906 wide, for example, gives 793.7 and thus 794 pixels.
        QCOMPARE(img.width(), int(std::lround(doc.pageWidth * 96 / 1440.0)));
        // Ink on the page, white margins.
        int dark = 0;
        // Every second pixel in both directions is looked at, so the 500 dark ones asked for are
        // out of about a quarter of the image.
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                if (qGray(img.pixel(x, y)) < 128) ++dark;
        QVERIFY(dark > 500);
        // One column five pixels from the left edge, checked over the full height, stands for the
        // margin and must be pure white.
        for (int y = 0; y < img.height(); ++y)
            QCOMPARE(qGray(img.pixel(5, y)), 255);
        // Setting this variable to a file name keeps the image for looking at; the result of the
        // test does not depend on it.
        const QString out = qEnvironmentVariable("KOVRA_REPORT_PNG");
        if (!out.isEmpty())
            img.save(out);
    }

    // Files and images keep the laid-out text of repeated labels; what they
    // draw must be what drawing each text anew (the preview) draws, to the pixel.
    void keptTextDrawsAsNew_data()
    {
        // An empty report name selects the page built in the test itself instead of a laid-out
        // report.
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("rows");
        QTest::newRow("list") << "NetoPoOpstinama" << 90;
        QTest::newRow("form") << "PotvrdaOZaradi" << -1;
        QTest::newRow("subreport") << "KarticaRadnika" << 12;
        QTest::newRow("texts of every alignment") << QString() << 0;
    }
    void keptTextDrawsAsNew()
    {
        QFETCH(QString, report);
        QFETCH(int, rows);
        Document doc;
        if (!report.isEmpty()) {
            doc = rows < 0 ? layout(report, {}) : layout(report, test::workers(rows), test::cardLines(rows, 12));
        } else {
            // Every alignment, wrapped and not, texts that fit, that wrap to
            // several lines, that run out of their box (clipped), line
            // breaks, Cyrillic; each twice on the page, elsewhere, as a
            // repeated label is.
            doc.pages.append(Page());
            // Separate from textsPage() though much alike: it has one text less, no italic or
            // fixed-width face and rows 320 apart. A change there does not reach this page.
            const QStringList texts = {QStringLiteral("Neto zarada"), QStringLiteral("1.234.567,89"),
                                       QStringLiteral("Doprinos za penzijsko i invalidsko osiguranje na teret zaposlenog"),
                                       QStringLiteral("Prvi red\nDrugi red\r\nTreći red"), QStringLiteral("Ђорђе Шћепановић"),
                                       QStringLiteral("Strana 1 od 4400"), QStringLiteral("X"), QStringLiteral("Ukupno:  "),
                                       QStringLiteral("Poziv na broj   97 "), QStringLiteral(" ")};
            const int aligns[] = {0x1 | 0x80, 0x2 | 0x80, 0x4 | 0x80, 0x1 | 0x20, 0x2 | 0x40, 0x4 | 0x40, 0x8 | 0x20};
            const QSize boxes[] = {{2400, 300}, {900, 260}, {3000, 900}, {1500, 200}};
            int y = 600;
            for (int pass = 0; pass < 2; ++pass)
                for (int t = 0; t < texts.size(); ++t)
                    for (int a = 0; a < 7; ++a) {
                        PageItem it;
                        it.text = texts.at(t);
                        it.align = aligns[a];
                        // The second pass takes the other wrapping, so a text returns with the
                        // same font, alignment and box size but different line breaking. Kept text
                        // must not be reused across that difference.
                        it.wordWrap = (t + a + pass) % 2 == 0;
                        FontSpec font;
                        font.size = 8 + (a % 3);
                        font.bold = a == 2;
                        it.font = doc.fontIndex(font);
                        const QSize box = boxes[(t + a) % 4];
                        it.rect = QRect(600 + (a % 3) * 3400 + pass * 120, y, box.width(), box.height());
                        if (a % 3 == 2)
                            y += 320;
                        doc.pages[0].items.append(it);
                    }
        }
        QVERIFY(doc.pageCount() > 0);
        // At most the first three pages are compared, which keeps the pixel loops short for the
        // long list.
        for (int page = 0; page < std::min(doc.pageCount(), 3); ++page) {
            const QImage kept = pageImage(doc, page, 150);
            QImage fresh(kept.size(), kept.format());
            // Qt derives sizes given in points from the resolution of the image, so both images
            // need the same one to be comparable.
            fresh.setDotsPerMeterX(kept.dotsPerMeterX());
            fresh.setDotsPerMeterY(kept.dotsPerMeterY());
            // A new QImage holds undefined pixels until it is filled. Without the white ground,
            // unpainted places would differ at random.
            fresh.fill(Qt::white);
            QPainter p(&fresh);
            paintPage(p, doc, page, QRectF(0, 0, fresh.width(), fresh.height()));
            p.end();
            int differ = 0;
            // Here the pixels must be equal exactly, with no allowance for smoothing, since both
            // images come from the same painter code.
            for (int y = 0; y < kept.height(); ++y)
                for (int x = 0; x < kept.width(); ++x)
                    if (kept.pixel(x, y) != fresh.pixel(x, y))
                        ++differ;
            QVERIFY2(differ == 0, qPrintable(QStringLiteral("page %1: %2 pixels differ").arg(page + 1).arg(differ)));
        }
    }

    // PDF files are written by the report's own writer; each page must look
    // as the painter (Qt's PDF engine, which prints) draws it and read back
    // as the same words, with the same number of pages.
    void ownPdfLooksAsPainted_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("list") << "NetoPoOpstinama" << 90 << true;
        QTest::newRow("form") << "PotvrdaOZaradi" << -1 << true;
        QTest::newRow("form, not compressed") << "PotvrdaOZaradi" << -1 << false;
        QTest::newRow("subreport") << "KarticaRadnika" << 12 << true;
        QTest::newRow("texts, boxes, lines, pictures") << QString() << 0 << true;
        QTest::newRow("texts, boxes, lines, pictures, not compressed") << QString() << 0 << false;
    }
    void ownPdfLooksAsPainted()
    {
        QFETCH(QString, report);
        QFETCH(int, rows);
        QFETCH(bool, compressed);
        if (!havePoppler())
            QSKIP("pdftoppm is not installed");
        const Document doc = report.isEmpty() ? textsPage(true)
            : rows < 0                       ? layout(report, {})
                                             : layout(report, test::workers(rows), test::cardLines(rows, 12));
        QVERIFY(doc.pageCount() > 0);
        // The tag keeps the files of each row apart. The rows with and without compression share a
        // report name, and without the suffix rendered() would pick up the pages of both.
        const QString tag = (report.isEmpty() ? QStringLiteral("texts") : report) + (compressed ? QString() : QStringLiteral("-plain"));
        const QString own = m_dir.filePath(tag + QStringLiteral("-own.pdf")), painted = m_dir.filePath(tag + QStringLiteral("-qt.pdf"));
        QFile f(own);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QString why;
        QCOMPARE(writeOwnPdf(doc, f, compressed, {}, &why), OwnPdf::Written);
        // Closed before the tools run, so that everything buffered is on the disk when they read
        // it.
        f.close();
        QVERIFY(writePdfByPainter(doc, painted, compressed));
        QCOMPARE(pdfPages(own), doc.pageCount());
        const QList<QImage> a = rendered(own, 100, m_dir.filePath(tag + QStringLiteral("-own")));
        const QList<QImage> b = rendered(painted, 100, m_dir.filePath(tag + QStringLiteral("-qt")));
        // Both files must give every page before single pages are compared, so the indexes below
        // are valid in both lists.
        QCOMPARE(a.size(), doc.pageCount());
        QCOMPARE(b.size(), a.size());
        for (int i = 0; i < std::min<int>(int(a.size()), 3); ++i) {
            int largest = 0;
            const int differ = differingPixels(a.at(i), b.at(i), &largest);
            // Up to eight pixels of a page may differ strongly. The message also gives the largest
            // difference, which helps to tell a slightly moved edge from something missing or
            // wrongly coloured.
            QVERIFY2(differ <= 8, qPrintable(QStringLiteral("page %1: %2 pixels differ, by up to %3").arg(i + 1).arg(differ).arg(largest)));
        }
        // The words are compared for the whole file, and so cover the pages beyond the third that
        // are not compared as images.
        QCOMPARE(wordsOf(run(QStringLiteral("pdftotext"), {own, QStringLiteral("-")})),
                 wordsOf(run(QStringLiteral("pdftotext"), {painted, QStringLiteral("-")})));
    }

    // The faces are embedded as subsets (CID TrueType, Identity-H, with a
    // map back to Unicode), so a page does not carry whole fonts; the text
    // reads back as written, Cyrillic and ligatures included.
    void ownPdfEmbedsSubsetFonts()
    {
        if (!havePoppler())
            QSKIP("pdffonts is not installed");
        const Document doc = textsPage(false);
        const QString pdf = m_dir.filePath(QStringLiteral("fonts.pdf"));
        writePdf(doc, pdf);
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        // The producer entry tells which of the two writers made the file. Here it has to be the
        // report's own; the fallback test looks for Qt in the same place.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Producer:\\s+Kovra"))), qPrintable(info));
        // The tool prints a heading and a line of dashes first; after those, each line describes
        // one font.
        const QStringList fonts = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QVERIFY(fonts.size() >= 3);   // regular, bold, italic, the fixed-width face
        for (const QString &line : fonts) {
            // A subset's name begins with six capitals and a plus sign. The three "yes" are the
            // columns for embedded, subset and map to Unicode, so a face that misses any of these
            // fails with its line shown.
            QVERIFY2(line.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+\\s+CID TrueType\\s+Identity-H\\s+yes yes yes"))),
                     qPrintable(line));
        }
        // Whole, the four faces are over 1.5 MB; the page's subsets are a small part of it.
        QVERIFY2(QFileInfo(pdf).size() < 200 * 1024, qPrintable(QString::number(QFileInfo(pdf).size())));
        const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        // The words cover plain letters, the "fi" ligature, Cyrillic, an amount and digits, so a
        // gap in the map back to Unicode for any of these shows up.
        for (const QString &w : {QStringLiteral("Koeficijent"), QStringLiteral("fizičkih"), QStringLiteral("Ђорђе"),
                                 QStringLiteral("Шћепановић"), QStringLiteral("1.234.567,89"), QStringLiteral("4400")})
            QVERIFY2(text.contains(w), qPrintable(w + QStringLiteral(" not in:\n") + text.left(1500)));
    }

    // Plain numbers are placed from kept advances of their face instead of
    // being shaped each; in a box with little room to spare they are still
    // shaped. The same number written both ways gives the same glyphs, the
    // same adjustments and the same place against its box's right edge.
    void numbersPlacedAsShaped_data() { fontRows(); }
    void numbersPlacedAsShaped()
    {
        // The fixed seed gives the same numbers in every run, so a failure can be repeated.
        QRandomGenerator random(4711);
        // Short, repeated and purely punctuated texts come first, since random numbers would
        // hardly produce them.
        QStringList numbers = {QStringLiteral("0"), QStringLiteral("0,00"), QStringLiteral("-1.234.567,89"),
                               QStringLiteral("11111111"), QStringLiteral("1-1"), QStringLiteral("..,,--"),
                               QStringLiteral("9876543210")};
        while (numbers.size() < 120) {
            QString t;
            if (random.bounded(4) == 0)
                t += u'-';
            const int digits = 1 + int(random.bounded(12));
            for (int d = 0; d < digits; ++d) {
                // A point may go in wherever a multiple of three digits is still to come, and does
                // so about half the time. With seven digits these places are before the second and
                // the fifth, as in "1.234.567".
                if (d > 0 && (digits - d) % 3 == 0 && random.bounded(2))
                    t += u'.';
                t += QChar(u'0' + random.bounded(10));
            }
            // About two in three numbers get a comma and two decimals.
            if (random.bounded(3))
                t += QStringLiteral(",%1%2").arg(random.bounded(10)).arg(random.bounded(10));
            numbers << t;
        }
        placedAsShaped(numbers);
    }

    // So are plain Latin texts (names, places, labels) where the face has no
    // ligature for their characters, their kerned pairs ("AV", "Te", "r," in
    // DejaVu) moved by the pair's kerning; a text with a pair the face joins
    // ("fi") is shaped. Either way it must come out as shaped.
    void latinTextsPlacedAsShaped_data() { fontRows(); }
    void latinTextsPlacedAsShaped()
    {
        // Chosen by hand for kerned pairs, ligatures, doubled blanks, letters with marks,
        // punctuation and Cyrillic. Random texts then fill the list up to 200.
        QStringList texts = {QStringLiteral("Đurđević Šćepan"), QStringLiteral("ŽABLJAK, Trg 1"), QStringLiteral("AVALA Tivat"),
                             QStringLiteral("Te Ta To Ty Yo LT"), QStringLiteral("fi fl ffi ff"), QStringLiteral("A  B"),
                             QStringLiteral("P.J. \"Lovćen\" d.o.o."), QStringLiteral("Neto zarada (EUR):"),
                             QStringLiteral("Č Ć Đ Š Ž č ć đ š ž"), QStringLiteral("510-12345-67"), QStringLiteral("w/o [x] {y}"),
                             QStringLiteral("Ime i prezime:"), QStringLiteral("Ђорђе"), QStringLiteral("x"),
                             QStringLiteral("PIO 1.234,56, Fond rada 2,04;"), QStringLiteral("To, Yo. AVAV Wa r, r. F,"),
                             QStringLiteral("Vuković-Tošić, ŽAV 7"), QStringLiteral("LTAVYWTyVo"), QStringLiteral("\"A\" 'Y' (T) [V]")};
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzčćđšžABCDEFGHIJKLMNOPQRSTUVWXYZČĆĐŠŽ0123456789.,-:;/()%'\"");
        QRandomGenerator random(815);
        while (texts.size() < 200) {
            QString t;
            const int length = 1 + int(random.bounded(24));
            // A blank comes in about one place of six but is never the first or last character;
            // two may follow each other.
            for (int k = 0; k < length; ++k)
                t += (k > 0 && k + 1 < length && random.bounded(6) == 0) ? QChar(u' ') : letters.at(random.bounded(int(letters.size())));
            texts << t;
        }
        placedAsShaped(texts);
    }

    // The pages' streams are deflated on several threads while the next
    // pages are drawn. The file must still be one file: every object where
    // the cross-reference table says, every stream the bytes zlib gives for
    // its content at level 6 on its own, the pages in their order, and the
    // same bytes from one writing to the next.
    void deflatedOnThreadsAsInOne()
    {
        Document doc;
        const int pages = 90;
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 90));
        for (int i = 0; i < pages; ++i) {
            Page page;
            for (int line = 0; line < 40; ++line) {
                PageItem it;
                // Page, line and a number computed from both make each text different, so no two
                // pages have the same content and a swapped page is noticed when the text is read
                // back.
                it.text = QStringLiteral("Strana %1 red %2 Đurđević %3").arg(i + 1).arg(line).arg(i * 977 + line * 13);
                FontSpec font;
                font.size = 9;
                it.font = doc.fontIndex(font);
                it.rect = QRect(600, 600 + line * 360, 9000, 300);
                page.items << it;
            }
            // This holds for pages 3, 10, 17 and so on to 87 counted from 0, thirteen in all.
            if (i % 7 == 3) {   // a picture of its own now and then: an object written between pages
                PageItem pic;
                pic.kind = PageItem::Picture;
                pic.rect = QRect(600, 15500, 800, 600);
                // One more changed pixel makes this picture differ from all earlier ones, so it
                // cannot be taken for a picture the document already has.
                picture.setPixel(i % 40, 0, qRgb(i, 0, 0));
                pic.image = doc.imageIndex(picture.copy());
                page.items << pic;
            }
            doc.pages << page;
        }
        // Writes the document afresh on each call and gives an empty array if the writer does not
        // report success, which the check after the first call catches.
        auto write = [&doc] {
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            if (writeOwnPdf(doc, b, true, {}) != OwnPdf::Written)
                return QByteArray();
            return b.data();
        };
        const QByteArray pdf = write();
        QVERIFY(!pdf.isEmpty());
        static const QRegularExpression created(QStringLiteral("/CreationDate \\(D:\\d+Z\\)"));
        // Two writings may fall into different seconds, so the creation date is taken out of both.
        // Everything else must be equal, however the threads happened to finish.
        QCOMPARE(QString::fromLatin1(write()).remove(created), QString::fromLatin1(pdf).remove(created));

        // The search includes the line break before the keyword, and adding one steps over it. If
        // nothing is found, -1 becomes 0 and fails the check that follows.
        const qsizetype xref = pdf.lastIndexOf("\nxref\n") + 1;
        QVERIFY(xref > 0);
        const QList<QByteArray> table = pdf.mid(xref).split('\n');
        // The count includes object 0, which is never a real object, hence one less.
        const int objects = table.at(1).split(' ').at(1).toInt() - 1;
        QVERIFY(objects > 2 * pages);
        int deflated = 0;
        for (int id = 1; id <= objects; ++id) {
            // The first ten characters of an entry are the object's byte offset from the start of
            // the file.
            const qint64 at = table.at(2 + id).left(10).toLongLong();
            QVERIFY2(pdf.mid(at).startsWith(QByteArray::number(id) + " 0 obj\n"), qPrintable(QString::number(id)));
            const qsizetype end = pdf.indexOf("endobj", at);
            const QByteArray object = pdf.mid(at, end - at);
            if (!object.contains("/FlateDecode"))
                continue;
            static const QRegularExpression length(QStringLiteral("/Length (\\d+)"));
            // The length is looked for in the first 300 bytes only, so the object's dictionary has
            // to give it there, and as a plain number.
            const int size = length.match(QString::fromLatin1(object.left(300))).captured(1).toInt();
            // Seven is the length of "stream" with its line break; the data begins right after and
            // is cut to the length given, not at a marker.
            const QByteArray z = object.mid(object.indexOf("stream\n") + 7, size);
            QByteArray sized(4, '\0');
            // qUncompress() expects the size of the result as four bytes, high byte first, ahead
            // of the zlib data. The real size is not known here, so 0x00100000, one mebibyte, is
            // put in its place.
            const QByteArray content = qUncompress(sized.replace(0, 4, QByteArray::fromHex("00100000")) + z);
            QVERIFY2(!content.isEmpty(), qPrintable(QString::number(id)));
            // Compressing the content again in one go at level 6 must give the very bytes in the
            // file. The first four bytes of the result are Qt's size prefix and are not part of
            // the stream.
            QVERIFY2(qCompress(content, 6).mid(4) == z, qPrintable(QString::number(id)));
            ++deflated;
        }
        // There must be more compressed streams than pages, so the loop cannot pass by finding
        // next to nothing to check.
        QVERIFY(deflated > pages);
        if (!havePoppler())
            QSKIP("pdftotext is not installed");
        const QString file = m_dir.filePath(QStringLiteral("threads.pdf"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        f.close();
        QCOMPARE(pdfPages(file), pages);
        // The tool ends each page with a form feed, so the part at index `i` is page i + 1.
        const QStringList byPage = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).split(QChar(u'\f'));
        // The last line of each page is looked for. For `i` = 1 that is "Strana 2 red 39 Đurđević
        // 1484", as 977 + 507 is 1484. A missing page reads as empty text and fails here instead
        // of going out of range.
        for (int i = 0; i < pages; ++i)
            QVERIFY2(byPage.value(i).contains(QStringLiteral("Strana %1 red 39 Đurđević %2").arg(i + 1).arg(i * 977 + 39 * 13)),
                     qPrintable(QString::number(i + 1) + QStringLiteral(": ") + byPage.value(i).left(200)));
    }

    // What the own writer cannot draw as the painter does goes, the whole
    // document, through the painter: the file still holds the text.
    void pdfFallsBackToThePainter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("underline");
        QTest::newRow("tab") << QStringLiteral("Bruto\tNeto") << false;
        QTest::newRow("right to left") << QStringLiteral("שלום עולם") << false;
        QTest::newRow("underlined") << QStringLiteral("Potpis") << true;
    }
    void pdfFallsBackToThePainter()
    {
        QFETCH(QString, text);
        QFETCH(bool, underline);
        if (!havePoppler())
            QSKIP("pdftotext is not installed");
        Document doc = textsPage(false);
        // One such item is added to a page that the own writer can otherwise draw, so a single
        // text is enough to send the whole document to the painter.
        PageItem it;
        it.text = text;
        FontSpec font;
        font.underline = underline;
        it.font = doc.fontIndex(font);
        it.rect = QRect(600, 15000, 4000, 300);
        doc.pages[0].items.append(it);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The own writer has to report that it cannot match, not that it has written. writePdf()
        // is then called on the same document to check the fallback itself.
        QCOMPARE(writeOwnPdf(doc, buffer, true, {}), OwnPdf::CannotMatch);
        const QString pdf = m_dir.filePath(QStringLiteral("fallback.pdf"));
        writePdf(doc, pdf);
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Producer:\\s+Qt"))), qPrintable(info));
        // Only a text from the rest of the page is looked for, not the added one, which shows that
        // the fallback draws the complete page.
        const QString read = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY2(read.contains(QStringLiteral("Neto zarada")), qPrintable(read.left(500)));
    }

    void htmlParsesBackWithEscapedText()
    {
        Document doc = layout(QStringLiteral("NetoPoOpstinama"), test::workers(5));
        doc.pages[0].items.append(PageItem());
        // The text looks like markup. If it were written unescaped, the reader would meet a script
        // element or stop with an error; escaped, it comes back letter for letter.
        doc.pages[0].items.last().text = QStringLiteral("<script>alert('x')</script> & \"Š\"");
        doc.pages[0].items.last().rect = QRect(0, 0, 3000, 300);
        QImage pic(4, 4, QImage::Format_RGB32);
        pic.fill(Qt::red);
        PageItem p;
        p.kind = PageItem::Picture;
        p.image = doc.imageIndex(pic);
        p.rect = QRect(100, 100, 400, 400);
        doc.pages[0].items.append(p);
        const QString path = m_dir.filePath(QStringLiteral("r.htm"));
        writeHtml(doc, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Reading with an XML parser asks more than a browser would: each element must be closed
        // and each attribute quoted.
        QXmlStreamReader xml(&f);
        QStringList texts;
        int pages = 0, images = 0, scripts = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QStringLiteral("script")) ++scripts;
                if (xml.name() == QStringLiteral("img")) {
                    ++images;
                    // The picture is held in the page itself as a data address, so the HTML file
                    // needs no second file beside it.
                    QVERIFY(xml.attributes().value(QStringLiteral("src")).startsWith(QStringLiteral("data:image/png;base64,")));
                }
                // This has to come before the span is read. readElementText() moves the reader on
                // to the closing tag, after which the attributes of the start tag are gone.
                if (xml.attributes().value(QStringLiteral("class")) == QStringLiteral("page")) ++pages;
                if (xml.name() == QStringLiteral("span")) texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(scripts, 0);
        QCOMPARE(pages, doc.pageCount());
        QCOMPARE(images, 1);
        QVERIFY(texts.contains(QStringLiteral("<script>alert('x')</script> & \"Š\"")));
        QVERIFY(texts.contains(QStringLiteral("Svega (radnika: 5)")));
    }

    void rtfParsesBackWithPageBreaks()
    {
        const Document doc = layout(QStringLiteral("NetoPoOpstinama"), test::workers(100));
        // With a single page there would be no break to find, so the sample must be long enough
        // for two.
        QVERIFY(doc.pageCount() >= 2);
        const QString path = m_dir.filePath(QStringLiteral("r.rtf"));
        writeRtf(doc, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray rtf = f.readAll();
        QVERIFY(rtf.startsWith("{\\rtf1"));
        QCOMPARE(rtf.count('{'), rtf.count('}') + 0);   // balanced groups (no braces in our texts here)
        int breaks = 0;
        const QString text = rtfText(rtf, &breaks);
        // A break stands between pages, not after the last one, so there is one less than there
        // are pages.
        QCOMPARE(breaks, doc.pageCount() - 1);
        QVERIFY(text.contains(QStringLiteral("Opština: Kotor")));
        QVERIFY(text.contains(QStringLiteral("Svega (radnika: 100)")));
    }

    // Shaded texts and filled boxes keep their colour in RTF.
    void rtfKeepsShading()
    {
        Document doc;
        doc.pages.append(Page());
        PageItem text;
        text.rect = QRect(1000, 1000, 3000, 300);
        text.text = QStringLiteral("Šifra");
        text.backColor = doc.colorIndex(QColor(0xe8, 0xe8, 0xe8));
        PageItem box;
        box.kind = PageItem::Box;
        box.rect = QRect(1000, 1500, 3000, 300);
        box.pen = 10;
        box.backColor = doc.colorIndex(QColor(0x20, 0x40, 0x60));
        doc.pages[0].items << text << box;
        const QByteArray rtf = toRtf(doc);
        // The colour table holds the shade; the text paragraph refers to it at full strength.
        const qsizetype table = rtf.indexOf("{\\colortbl;");
        QVERIFY(table >= 0);
        const QByteArray colours = rtf.mid(table, rtf.indexOf('}', table) - table);
        // The table begins with an empty entry for the automatic colour, number 0. After cutting
        // up to the first semicolon, list index 0 is colour 1, hence the one added below. A shade
        // that is not found gives -1 + 1 = 0 and fails the check.
        const QList<QByteArray> entries = colours.mid(colours.indexOf(';') + 1).split(';');
        const int shade = int(entries.indexOf("\\red232\\green232\\blue232")) + 1;
        QVERIFY2(shade > 0, colours.constData());
        QVERIFY(rtf.contains("\\cbpat" + QByteArray::number(shade) + "\\cfpat" + QByteArray::number(shade) + "\\shading10000"));
        // The box is a drawing object, which carries its fill colour as numbers instead of
        // pointing into the table: 0x20, 0x40 and 0x60 are 32, 64 and 96.
        QVERIFY(rtf.contains("\\dpfillfgcr32\\dpfillfgcg64\\dpfillfgcb96"));
        QVERIFY(rtf.contains("\\dpfillpat1"));
    }

    void savedDocumentRoundTrip()
    {
        Document doc = layout(QStringLiteral("KarticaRadnika"), test::workers(3), test::cardLines(3, 2));
        // The sample itself is given a background, so that an image is saved and read back along
        // with the pages.
        doc.background = QImage(10, 10, QImage::Format_ARGB32);
        doc.background.fill(Qt::gray);
        const QString path = m_dir.filePath(QStringLiteral("r.vsp"));
        QVERIFY(doc.saveFile(path));
        Document back;
        QVERIFY(back.loadFile(path));
        QCOMPARE(back.pageCount(), doc.pageCount());
        QCOMPARE(back.pageText(0), doc.pageText(0));
        QCOMPARE(back.pageWidth, doc.pageWidth);
        QCOMPARE(back.background.size(), QSize(10, 10));
        // Damaged and foreign files are refused and leave the document as it was.
        QFile f(path);
        // Opened for reading and writing, which leaves the content in place; opening for writing
        // alone would empty the file and not leave half a document.
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.resize(f.size() / 2);
        f.close();
        QVERIFY(!back.loadFile(path));
        // The document loaded before must still be there after the refused file, so loading may
        // not replace anything until the whole file has been read.
        QCOMPARE(back.pageCount(), doc.pageCount());
        const QString other = m_dir.filePath(QStringLiteral("x.vsp"));
        QFile o(other);
        QVERIFY(o.open(QIODevice::WriteOnly));
        o.write("not a document");
        o.close();
        QVERIFY(!back.loadFile(other));
    }

    void unwritableTargetsAreErrors_data()
    {
        // The codes are the numbers writeByTypeCode() takes to choose the format, here one for
        // each format named by the rows.
        QTest::addColumn<int>("typeCode");
        QTest::newRow("html") << 1;
        QTest::newRow("pdf") << 4;
        QTest::newRow("rtf") << 7;
    }
    void unwritableTargetsAreErrors()
    {
        QFETCH(int, typeCode);
        const Document doc = layout(QStringLiteral("PotvrdaOZaradi"), {});
        try {
            // The folder does not exist, so the target cannot be created. Getting past this line
            // means that the failure was not reported, and the test fails.
            writeByTypeCode(doc, QStringLiteral("/nonexistent-folder/x.out"), typeCode);
            QFAIL("written");
        } catch (const ReportError &e) {
            QCOMPARE(e.number(), ReportErr::Output);
        }
    }

    void stoppedPdfLeavesNoFile()
    {
        const Document doc = layout(QStringLiteral("NetoPoOpstinama"), test::workers(200));
        const QString pdf = m_dir.filePath(QStringLiteral("stopped.pdf"));
        // The callback returns false once the page number reaches 2, which asks the writer to
        // stop. That is not an error: the call returns normally and must leave no partly written
        // file behind.
        writePdf(doc, pdf, true, [](int page) { return page < 2; });
        QVERIFY(!QFileInfo::exists(pdf));
    }

    void tenThousandRowsQuickly()
    {
        QElapsedTimer t;
        // The clock is not restarted between the steps, so the second reading includes the layout.
        t.start();
        const Document doc = layout(QStringLiteral("NetoPoOpstinama"), test::workers(10000));
        const qint64 layoutMs = t.elapsed();
        const QString pdf = m_dir.filePath(QStringLiteral("big.pdf"));
        writePdf(doc, pdf);
        const qint64 totalMs = t.elapsed();
        qInfo("10000 rows: %d pages, layout %lld ms, layout + PDF %lld ms", doc.pageCount(), layoutMs, totalMs);
        // Makes sure that the time belongs to a long document and not to a layout that broke off
        // early.
        QVERIFY(doc.pageCount() > 150);
        // A guard against work that grows with the square of the rows, not a
        // benchmark: a shared machine under load may take several times the
        // quiet figure (about 2 s), a quadratic layout takes minutes.
        QVERIFY2(totalMs < 60000, qPrintable(QString::number(totalMs)));
        // The grand total on the last page shows that all rows were counted.
        QVERIFY(doc.pageText(doc.pageCount() - 1).contains(QStringLiteral("Svega (radnika: 10000)")));
    }
};

// Supplies main() with the application object that fonts and painting need. The include after it
// brings in the code moc generates for the class, which is needed here because the class is
// declared in a source file and not in a header.
QTEST_MAIN(TestOutput)
#include "tst_output.moc"
