/*
 * Turns marked payment orders into fixed-column text and sends it to a file, a device or a print
 * queue. stampajNaEpson drives the work: it opens the target, sends the control codes if asked,
 * lays out each marked row with redoviNaloga, encodes the lines with uCp1250 and closes the
 * target. The targets share one order of calls, otvori, pisi, zatvori, and ciljStampe picks among
 * them by port position. Columns and line counts come from a RasporedEpson, which ucitajRaspored
 * and zapamtiRaspored exchange with the settings.
 */
#include "StampaEpson.h"

#include "core/CoreState.h"
#include "core/Settings.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>

namespace kovra::payorders {

namespace {

const QString kSekcija = QStringLiteral("Virman");

// Gives exactly n characters: longer text loses its end, shorter text is padded with spaces on the
// right. The padding counts as used columns for the next field placed by Redovi::na.
QString sirina(const QString &t, int n)
{
    return t.left(n).leftJustified(n, QLatin1Char(' '));
}

QString rtrimmed(const QString &s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString datum(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yy")) : QString();
}

// Builds the lines of one order: text placed at a column, and a text that
// would start past its column goes to a new line at that column.
class Redovi {
public:
    // Columns count from 1 and lower values are raised to 1. With "abc" on the line the next free
    // column is 4: asking for 6 adds two spaces first, 4 appends directly, and 2 closes the line
    // and starts a new one with one space before the text.
    void na(int kolona, const QString &tekst)
    {
        kolona = std::max(kolona, 1);
        const int sledeca = int(m_red.size()) + 1;
        if (sledeca < kolona) {
            m_red += QString(kolona - sledeca, QLatin1Char(' '));
        } else if (sledeca > kolona) {
            m_out << m_red;
            m_red = QString(kolona - 1, QLatin1Char(' '));
        }
        m_red += tekst;
    }
    // Closes the line being built, even an empty one. Text placed by na since the last line break
    // reaches linije() only through this call.
    void kraj()
    {
        m_out << m_red;
        m_red.clear();
    }
    // Bypasses the line being built, so call kraj first; otherwise this line comes out ahead of
    // the pending text.
    void red(const QString &tekst)
    {
        m_out << tekst;
    }
    QStringList linije() const { return m_out; }

private:
    QStringList m_out;
    QString m_red;
};

// A run's first opening replaces the old content; the reopenings between single forms append to
// it.
class FajlCilj : public CiljStampe {
public:
    explicit FajlCilj(QString putanja) : m_f(std::move(putanja)) {}
    bool otvori(bool nastavak) override
    {
        if (m_f.isOpen())
            m_f.close();
        const auto mod = QIODevice::WriteOnly | (nastavak ? QIODevice::Append : QIODevice::Truncate);
        return m_f.open(mod);
    }
    bool pisi(const QByteArray &b) override { return m_f.isOpen() && m_f.write(b) == b.size(); }
    bool zatvori() override
    {
        if (!m_f.isOpen())
            return true;
        // Buffered data may fail only when it is flushed, so the flush result decides whether the
        // file counts as written.
        const bool ok = m_f.flush();
        m_f.close();
        if (!ok)
            m_greska = QStringLiteral("Fajl %1 nije u potpunosti zapisan.").arg(m_f.fileName());
        return ok;
    }

protected:
    QFile m_f;
};

// A device is written in place: never created, never cut.
class UredjajCilj : public FajlCilj {
public:
    using FajlCilj::FajlCilj;
    bool otvori(bool) override
    {
        if (m_f.isOpen())
            m_f.close();
        // Opening for append would create an ordinary file at a missing path, hence the test
        // beforehand.
        if (!QFile::exists(m_f.fileName()))
            return false;
        return m_f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }
};

// Gathers the bytes in memory and hands them to lp only in zatvori, so each opening and closing
// makes at most one print job. With single forms every order is therefore a job of its own. An
// empty buffer starts no process.
class RedCilj : public CiljStampe {
public:
    explicit RedCilj(QString red) : m_red(std::move(red)) {}
    bool otvori(bool) override
    {
        m_bafer.clear();
        m_otvoren = true;
        return true;
    }
    bool pisi(const QByteArray &b) override
    {
        if (!m_otvoren)
            return false;
        m_bafer += b;
        return true;
    }
    bool zatvori() override
    {
        if (!m_otvoren)
            return true;
        m_otvoren = false;
        if (m_bafer.isEmpty())
            return true;
        // The queue name is checked to be a plain name; it goes as an
        // argument, never through a shell.
        QProcess p;
        p.start(QStringLiteral("lp"), {QStringLiteral("-d"), m_red, QStringLiteral("-o"), QStringLiteral("raw")});
        if (!p.waitForStarted(10000)) {
            m_greska = QStringLiteral("Program lp nije pokrenut (red za štampu %1).").arg(m_red);
            return false;
        }
        p.write(m_bafer);
        // lp reads its input to the end, so it cannot finish until the channel is closed.
        p.closeWriteChannel();
        // A wait beyond 60 seconds, a crash and a nonzero exit code all count as failure; the
        // message carries what lp wrote to its error output.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_greska = QStringLiteral("Red za štampu %1 nije primio nalog: %2")
                           .arg(m_red, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
            return false;
        }
        m_bafer.clear();
        return true;
    }

private:
    QString m_red;
    QByteArray m_bafer;
    bool m_otvoren = false;
};

// Accepts 1 to 127 characters, not starting with a dot or a dash. A slash is refused, so a path is
// not taken for a queue.
bool ispravanRed(const QString &red)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,126}$"));
    return re.match(red).hasMatch();
}

QString podesenPort(int pozicija)
{
    const bool drugi = pozicija == 1;
    return kovra::core::IniPodesavanje(QStringLiteral("GET"), kSekcija,
                                       drugi ? QStringLiteral("UredjajLPT2") : QStringLiteral("UredjajLPT1"),
                                       kovra::Value(drugi ? QStringLiteral("/dev/lp1") : QStringLiteral("/dev/lp0")))
        .trimmed();
}

// A path with "/.." is refused because it could lead back out of /dev.
bool jeUredjaj(const QString &put)
{
    return put.startsWith(QLatin1String("/dev/")) && !put.contains(QLatin1String("/.."));
}

} // namespace

// One table serves the basic layout, loading and saving, so an entry added here is covered by all
// three. The member pointer ties a settings key to its field. The two numbers are separate
// starting values, one for osnovniRaspored and one passed as the default when the setting is read.
const QList<KljucRasporeda> &kljuceviRasporeda()
{
    static const QList<KljucRasporeda> k = {
        {"Red31", &RasporedEpson::red31, 4, 4},
        {"Red331", &RasporedEpson::red331, 46, 46},
        {"Red1331", &RasporedEpson::red1331, 46, 46},
        {"Red537", &RasporedEpson::red537, 40, 46},
        {"Red541", &RasporedEpson::red541, 45, 54},
        {"Red79", &RasporedEpson::red79, 4, 4},
        {"Red857", &RasporedEpson::red857, 60, 72},
        {"RedIzn", &RasporedEpson::redIzn, 50, 56},
        {"Red1537", &RasporedEpson::red1537, 40, 46},
        {"Red1840", &RasporedEpson::red1840, 44, 54},
        {"Red00", &RasporedEpson::red00, 3, 4},
        {"RedPrvi", &RasporedEpson::redPrvi, 1, 0},
        {"RedDatumVal", &RasporedEpson::redDatumVal, 44, 49},
        {"RedZadnji", &RasporedEpson::redZadnji, 2, 2},
    };
    return k;
}

RasporedEpson osnovniRaspored()
{
    RasporedEpson r;
    for (const auto &k : kljuceviRasporeda())
        r.*k.polje = k.osnovno;
    r.eject = false;
    r.bold = false;
    return r;
}

// On failure *broj keeps its value, which ucitajRaspored relies on. The text is read as an int
// first, so 40000 is refused instead of wrapping to a negative 16-bit number.
bool procitajBrojRasporeda(const QString &tekst, qint16 *broj)
{
    bool ok = false;
    const int n = tekst.trimmed().toInt(&ok);
    if (!ok || n < -32768 || n > 32767)
        return false;
    *broj = qint16(n);
    return true;
}

// A number that cannot be read leaves its field as it came in, so pass a filled layout, such as
// the one from osnovniRaspored.
void ucitajRaspored(RasporedEpson &r)
{
    using kovra::core::IniPodesavanje;
    for (const auto &k : kljuceviRasporeda()) {
        const QString v = IniPodesavanje(QStringLiteral("GET"), kSekcija, QString::fromLatin1(k.kljuc),
                                         kovra::Value(QString::number(k.podrazumevano)));
        procitajBrojRasporeda(v, &(r.*k.polje));
    }
    // The two flags have no default here: text that is no number keeps the flag, and any nonzero
    // number, -1 included, sets it.
    for (auto [kljuc, polje] : {std::pair{"Eject", &RasporedEpson::eject}, std::pair{"Bold", &RasporedEpson::bold}}) {
        qint16 n = 0;
        if (procitajBrojRasporeda(IniPodesavanje(QStringLiteral("GET"), kSekcija, QString::fromLatin1(kljuc)), &n))
            r.*polje = n != 0;
    }
}

void zapamtiRaspored(const RasporedEpson &r)
{
    using kovra::core::IniPodesavanje;
    for (const auto &k : kljuceviRasporeda())
        IniPodesavanje(QStringLiteral("WRITE"), kSekcija, QString::fromLatin1(k.kljuc),
                       kovra::Value(QString::number(r.*k.polje)));
    // The flags are written as 1 or 0, which ucitajRaspored reads back as numbers.
    IniPodesavanje(QStringLiteral("WRITE"), kSekcija, QStringLiteral("Eject"), kovra::Value(QString::number(r.eject)));
    IniPodesavanje(QStringLiteral("WRITE"), kSekcija, QStringLiteral("Bold"), kovra::Value(QString::number(r.bold)));
}

QByteArray kontrolniKodovi(const RasporedEpson &r)
{
    QByteArray k;
    // The literals are split after the hex escapes because a following C or E would be read as a
    // further hex digit.
    if (r.eject)
        k += QByteArray("\x1B" "C" "\x18");
    if (r.bold)
        k += QByteArray("\x1B" "P" "\x1B" "x0" "\x1B" "E");
    return k;
}

// Builds the order strictly from top to bottom. A field's height on the form depends on the number
// of lines before it, so empty fields still produce their line.
QStringList redoviNaloga(const NalogVirmana &n, const RasporedEpson &r, bool perforirani, bool prviRedPrazan)
{
    Redovi o;
    for (int i = 0; i < r.redPrvi; ++i)
        o.red(i == 0 && prviRedPrazan ? QString() : QStringLiteral(" "));
    // 1 to 3: the payer
    o.na(r.red31, n.vfirma);
    o.na(r.red331, n.zr);
    o.kraj();
    const bool bezDrugogReda = n.vFirma1.isEmpty();
    o.na(r.red79, bezDrugogReda ? n.sediste : n.vFirma1);
    o.kraj();
    // Without a second name line the seat has moved up one line; the blank line here keeps both
    // cases at two lines, so the fields below stay in place.
    if (bezDrugogReda) {
        o.red(QStringLiteral(" "));
    } else {
        o.na(r.red79, n.sediste);
        o.kraj();
    }
    // 4: the debtor's reference
    o.na(r.red537, n.sifra21);
    o.na(r.red541, n.sifra22);
    o.kraj();
    o.red({});
    // 6 to 8: purpose, amount and payment code
    o.na(r.red79, sirina(n.opis1, 35));
    o.kraj();
    o.na(r.red00, sirina(n.opis2, 35));
    // With red00 at 4 the padded purpose ends in column 38, so a redIzn of 56 leaves the amount on
    // the same line. A redIzn below 39 would move it to a new line and push the rest of the order
    // down.
    o.na(r.redIzn, QLatin1Char('=') + n.iznos.formatLocale(2, true) + QLatin1Char('='));
    o.na(r.red857, n.sifra1);
    o.kraj();
    o.na(r.red00, sirina(n.opis3, 35));
    o.kraj();
    o.red({});
    // 10 to 14: the payee
    o.na(r.red1331, sirina(n.ziro, 20));
    o.kraj();
    o.na(r.red00, sirina(n.naz1, 35));
    o.kraj();
    o.na(r.red00, n.naz2);
    o.kraj();
    o.na(r.red1537, n.sPoziv1);
    o.na(r.red541, n.sPoziv2);
    o.kraj();
    o.na(r.red00, n.mest1);
    o.kraj();
    o.red({});
    // 16 and 17: value date, place and date
    o.na(r.redDatumVal, datum(n.datValuta));
    o.kraj();
    if (perforirani)
        o.red({});
    // Trailing spaces are removed so that the comma follows the place name directly.
    o.na(r.red1840, rtrimmed(n.mesto) + QStringLiteral(",  ") + datum(n.datUp));
    o.kraj();
    // end of the order
    if (r.eject) {
        // The form feed replaces the closing blank lines, so redZadnji has no effect when eject is
        // set.
        o.red(QStringLiteral("\f"));
    } else {
        for (int i = 0; i < r.redZadnji; ++i)
            o.red({});
    }
    return o.linije();
}

// Tries the whole text first and accepts the result only with one byte per character and no
// substitute byte 0x1A. Otherwise each character is encoded alone, and one the code page lacks
// becomes a question mark. The length stays in step with the columns.
QByteArray uCp1250(const QString &tekst)
{
    QStringEncoder enc("windows-1250");
    QByteArray out = enc(tekst);
    if (enc.isValid() && !enc.hasError() && out.size() == tekst.size() && !out.contains('\x1A'))
        return out;
    // Character by character, so one foreign letter does not spoil the line.
    out.clear();
    for (qsizetype i = 0; i < tekst.size(); ++i) {
        // A surrogate pair is taken as one character, so it yields one question mark, not two.
        qsizetype n = tekst.at(i).isHighSurrogate() && i + 1 < tekst.size() ? 2 : 1;
        const QString znak = tekst.mid(i, n);
        i += n - 1;
        QStringEncoder e("windows-1250");
        const QByteArray b = e(znak);
        out += (e.isValid() && !e.hasError() && b.size() == 1 && b != "\x1A") ? b : QByteArray("?");
    }
    return out;
}

std::unique_ptr<CiljStampe> fajlCilj(const QString &putanja)
{
    return std::make_unique<FajlCilj>(putanja);
}

std::unique_ptr<CiljStampe> uredjajCilj(const QString &putanja)
{
    return std::make_unique<UredjajCilj>(putanja);
}

std::unique_ptr<CiljStampe> redCilj(const QString &red)
{
    return std::make_unique<RedCilj>(red);
}

QString fajlVirmana()
{
    return QDir(kovra::core::putanjaPodataka()).filePath(QStringLiteral("Virmani.txt"));
}

// Positions above 1 write to the file; the others follow the port setting, which may be a device
// path or a queue name. The result is nullptr when it is neither, so test it before calling
// stampajNaEpson, which takes a reference.
std::unique_ptr<CiljStampe> ciljStampe(int pozicijaPorta)
{
    if (pozicijaPorta > 1)
        return fajlCilj(fajlVirmana());
    const QString port = podesenPort(pozicijaPorta);
    if (jeUredjaj(port))
        return uredjajCilj(port);
    if (ispravanRed(port))
        return redCilj(port);
    return nullptr;
}

// Judges by the configured text alone: a queue named "epson_lq" answers true, "/dev/lp0" false.
bool portJeEpson(int pozicijaPorta)
{
    return pozicijaPorta <= 1 && podesenPort(pozicijaPorta).contains(QLatin1String("EPSON"), Qt::CaseInsensitive);
}

IshodEpson stampajNaEpson(kovra::db::Recordset &rs, const RasporedEpson &r, const OpcijeEpson &o, CiljStampe &cilj,
                          const std::function<bool()> &ubaciPapir)
{
    IshodEpson ishod;
    if (!cilj.otvori(false)) {
        ishod.otvoren = false;
        return ishod;
    }
    auto zatvori = [&] {
        if (!cilj.zatvori())
            ishod.greske << cilj.greska();
    };
    auto pisi = [&](const QStringList &linije) {
        for (const QString &l : linije)
            cilj.pisi(uCp1250(l) + QByteArray("\r\n"));
    };
    // Printing runs from the current row to the end, and the mark lets the normal end of the run
    // return to that row. A recordset standing before its first row is moved onto it and has no
    // row to return to.
    kovra::db::Bookmark oznaka = kovra::db::NoBookmark;
    if (!rs.bof() && !rs.eof())
        oznaka = rs.bookmark();
    else if (rs.bof() && !rs.eof())
        rs.moveFirst();

    bool prvi = true;
    if (o.kodovi) {
        const QByteArray k = kontrolniKodovi(r);
        if (!k.isEmpty()) {
            cilj.pisi(k + QByteArray("\r\n"));
            // The codes already took a line, so the next order starts with a space line instead of
            // an empty one.
            prvi = false;
        }
    }
    for (; !rs.eof(); rs.moveNext()) {
        NalogVirmana n;
        try {
            n = procitajNalog(rs);
        } catch (const kovra::Error &) {
            // A row that cannot be read is skipped; the loop still moves on to the next.
            continue;
        }
        if (!n.ok)
            continue;
        pisi(redoviNaloga(n, r, !o.pojedinacni, prvi));
        prvi = false;
        ++ishod.odstampano;
        if (o.jedan)
            break;
        if (o.pojedinacni) {
            // The target is closed before the operator is asked for paper, because a queue
            // receives its data only then. A missing callback counts as a refusal and ends the run
            // as interrupted.
            zatvori();
            if (!ubaciPapir || !ubaciPapir()) {
                ishod.prekinuto = true;
                return ishod;
            }
            // The next form continues the same file.
            if (!cilj.otvori(true)) {
                ishod.greske << QStringLiteral("Štampač nije spreman za sledeći nalog.");
                return ishod;
            }
        }
    }
    if (oznaka != kovra::db::NoBookmark) {
        // Failing to return to the row does not change the outcome, since the orders have already
        // been processed.
        try {
            rs.setBookmark(oznaka);
        } catch (const kovra::Error &) {
        }
    }
    zatvori();
    return ishod;
}

} // namespace kovra::payorders
