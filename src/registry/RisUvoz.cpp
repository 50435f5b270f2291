/*
 * Brings the month's working hours from an attendance system into a payroll run. A query is
 * checked by proveriUpit, given its year and month by pripremiUpit and run by citajEvidenciju;
 * redoviSelekcije or redoviFajla turns the answer into checked RedSati rows, and upisiSate stores
 * them in Sati under the run's number. UpisSatiUObracun then adds the stored hours to the run's
 * lines, using VrSati to find the column for each kind. In Sati the field Radnik holds the
 * attendance number, which is tied to a worker through Radnik.IDRis, not the worker's code.
 */
#include "RisUvoz.h"

#include "FrmSati.h"

#include "calc/Engine.h"
#include "core/DbUtil.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/PersistXml.h"
#include "platform/db/ReadOnlyAccess.h"
#include "platform/db/Schema.h"
#include "platform/db/ServerReadOnly.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <map>
#include <set>

namespace kovra::registry::ris {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using kovra::db::Recordset;
using kovra::db::RecordsetPtr;

// The kind of hours that holds the month's fund, not hours worked.
constexpr QLatin1StringView VrstaMesecniFond{"000"};

namespace {

constexpr long GreskaPodatka = 13;   // type mismatch

// Reading stops at the first bad row. The worker stays unset when his number itself could not be
// read, and porukaLosegReda then names only the row.
[[noreturn]] void odbij(int red, const QString &zasto, std::optional<qint32> radnik = std::nullopt)
{
    throw LosRed(red, radnik, zasto);
}

// Gives codes one spelling whatever type the source delivers: the number 3.0 becomes "3", the text
// " 03 " becomes "03", and null becomes an empty text. Leading zeros in a text are kept.
QString tekst(const Value &v)
{
    if (v.isNullOrEmpty())
        return {};
    if (v.isNumber()) {
        // A number the source delivers for a code is written without decimals.
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
    }
    return v.toString().trimmed();
}

// The column names are parameters because a query and a transfer file name them differently. The
// worker's number is read first so that each later refusal can say whose row it is.
RedSati procitajRed(Recordset &rs, int red, const char *radnik, const char *godina, const char *mesec,
                    const char *vp, const char *sati)
{
    auto polje = [&](const char *ime) {
        const int i = rs.fieldIndex(QString::fromLatin1(ime));
        // A missing column is a fault of the whole source and not of one row, so it is thrown as a
        // plain error without a row number.
        if (i < 0)
            throw kovra::Error(3265, QStringLiteral("Nema kolone %1").arg(QLatin1String(ime)));
        return rs.value(i);
    };
    RedSati r;
    const Value rad = polje(radnik);
    bool ok = false;
    const QString radTekst = tekst(rad);
    const qlonglong broj = radTekst.toLongLong(&ok);
    // The upper limit is the largest qint32, so the cast below loses nothing. A value such as 12.5
    // or an empty field fails the conversion and is refused.
    if (!ok || broj < 0 || broj > 2147483647LL)
        odbij(red, QStringLiteral("broj radnika nije ceo broj (%1)").arg(radTekst.left(20)));
    r.radnik = qint32(broj);
    r.godina = tekst(polje(godina));
    r.mesec = tekst(polje(mesec));
    r.vp = tekst(polje(vp));
    // The lengths accepted here, 3 for the kind, 4 for the year and 2 for the month, are those of
    // the matching columns in pregled.
    if (r.vp.isEmpty() || r.vp.size() > 3)
        odbij(red, QStringLiteral("vrsta sati mora imati od 1 do 3 znaka"), r.radnik);
    if (r.godina.isEmpty() || r.godina.size() > 4)
        odbij(red, QStringLiteral("godina mora imati najviše 4 znaka"), r.radnik);
    if (r.mesec.isEmpty() || r.mesec.size() > 2)
        odbij(red, QStringLiteral("mesec mora imati najviše 2 znaka"), r.radnik);
    const Value s = polje(sati);
    if (s.isNullOrEmpty())
        odbij(red, QStringLiteral("nema sati"), r.radnik);
    Money m;
    try {
        if (s.isNumber()) {
            m = s.toMoney();
        } else {
            // Hours given as text are read with a decimal point, whatever the locale of the
            // machine. The refusal thrown inside this block is no MoneyOverflow, so it passes the
            // handler below unchanged.
            const auto p = Money::parse(s.toString().trimmed(), QLocale::c());
            if (!p)
                odbij(red, QStringLiteral("sati nisu broj"), r.radnik);
            m = *p;
        }
    } catch (const kovra::MoneyOverflow &) {
        odbij(red, QStringLiteral("sati su van opsega"), r.radnik);
    }
    // Hours beyond what the stored column holds are no hours of a month.
    if (m > Money::fromUnits(99999))
        odbij(red, QStringLiteral("sati su van opsega"), r.radnik);
    // Negative hours are taken as zero and not refused: -8 is stored as 0. Other values keep at
    // most four decimals.
    r.sati = m < Money() ? Money() : m.rounded(4);
    return r;
}

QList<RedSati> redovi(Recordset &rs, const char *radnik, const char *godina, const char *mesec, const char *vp,
                      const char *sati)
{
    QList<RedSati> out;
    // An empty answer gives an empty list before the cursor is moved.
    if (rs.isEmptySet())
        return out;
    rs.moveFirst();
    // Rows are counted from 1 in reading order. upisiSate numbers the same list as i + 1, so both
    // name the same row as long as the list is passed on in its original order.
    int red = 1;
    while (!rs.eof()) {
        out << procitajRed(rs, red++, radnik, godina, mesec, vp, sati);
        rs.moveNext();
    }
    return out;
}

// The workers by their number in the attendance system (a number that is no
// whole number ties nobody).
std::multimap<qint32, QPair<QString, QString>> radniciPoBroju(Connection &c)
{
    // Several workers may carry the same attendance number, hence a multimap. Equal keys keep
    // their order of insertion, so equal_range gives such workers in the order of their codes, as
    // the query sorted them.
    std::multimap<qint32, QPair<QString, QString>> out;
    RecordsetPtr rs = c.query(QStringLiteral("SELECT Radnik, Prezime, Ime, IDRis FROM Radnik ORDER BY Radnik"));
    for (; !rs->eof(); rs->moveNext()) {
        bool ok = false;
        const qint32 broj = rs->value(QStringLiteral("IDRis")).toString().trimmed().toInt(&ok);
        if (!ok)
            continue;
        const QString ime = (rs->value(QStringLiteral("Prezime")).toString() + QLatin1Char(' ')
                             + rs->value(QStringLiteral("Ime")).toString()).trimmed();
        out.emplace(broj, qMakePair(rs->value(QStringLiteral("Radnik")).toString(), ime));
    }
    return out;
}

kovra::db::FieldInfo polje(const char *ime, int tip, int velicina = 0)
{
    kovra::db::FieldInfo f;
    f.name = QString::fromLatin1(ime);
    f.type = tip;
    f.definedSize = velicina;
    return f;
}

} // namespace

QString podrazumevanaKonekcija()
{
    return QStringLiteral("Provider=OraOLEDB.Oracle.1;Persist Security Info=False;User ID=system;Data Source=");
}

// The column names of the answer have to be mnr, vp, pyear, pmonth and cvalue, because
// redoviSelekcije looks them up by name; vp_id is renamed for that reason. Rows with zero hours
// are left out at the source.
QString podrazumevaniUpit()
{
    return QStringLiteral("select mnr, vp_id as vp, pyear,pmonth,cvalue from ta_rispcapo where pyear=$godina$ and "
                          "pmonth=$mesec$ and cvalue <> 0 order by mnr, vp_id");
}

// Renames the columns of SatiSpica to those of the default query, so redoviSelekcije reads both
// alike. saVlasnikom only puts "dbo." before the table name.
QString upitSpica(bool saVlasnikom)
{
    return QStringLiteral("select radnik mnr, vp, godina pyear, mesec pmonth, sati cvalue from %1SatiSpica where "
                          "godina=$godina$ and mesec=$mesec$ and sati <> 0 order by radnik, vp")
        .arg(saVlasnikom ? QStringLiteral("dbo.") : QString());
}

// Accepts one statement that starts with SELECT or WITH and holds no word from the list of writing
// commands. It first builds `van`, the query with quoted parts and comments taken out, and then
// tests that text. On refusal it returns false and puts the reason into zasto, which may be null.
bool proveriUpit(const QString &upit, QString *zasto, bool strogo)
{
    auto ne = [zasto](const QString &r) {
        if (zasto)
            *zasto = r;
        return false;
    };
    // The placeholders are the only '$' a query may hold: a dollar-quoted
    // string (or an identifier with a '$') would hide from this reading what
    // the server takes for statements, and so would a backslash escape.
    QString tekst = upit;
    // The placeholders are replaced first, so that their own '$' does not trip the test below. The
    // match is case-sensitive: "$Godina$" is not a placeholder and is refused for its '$'.
    tekst.replace(QLatin1String("$godina$"), QLatin1String("?")).replace(QLatin1String("$mesec$"), QLatin1String("?"));
    if (tekst.contains(QLatin1Char('\\')))
        return ne(QStringLiteral("Upit ne sme sadržati znak \\."));
    // The text outside quotes and comments decides; a statement ends at ';'.
    QString van;
    bool zavrsen = false;
    for (int i = 0; i < tekst.size(); ++i) {
        const QChar ch = tekst.at(i);
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            // A doubled quote needs no case of its own: 'a''b' is read as two quoted parts
            // standing side by side, and the loop ends up at the same place.
            const int kraj = tekst.indexOf(ch, i + 1);
            if (kraj < 0)
                return ne(QStringLiteral("Upit ima nezatvoren navodnik."));
            i = kraj;
            // A space stands in for what was cut out, so that the words on either side do not run
            // together into one that the patterns below would not recognise.
            van += QLatin1Char(' ');
            continue;
        }
        if (tekst.mid(i, 2) == QLatin1String("--")) {
            const int kraj = tekst.indexOf(QLatin1Char('\n'), i);
            // A line comment without a line break after it reaches to the end of the query, which
            // ends the loop.
            i = kraj < 0 ? int(tekst.size()) : kraj;
            van += QLatin1Char(' ');
            continue;
        }
        if (tekst.mid(i, 2) == QLatin1String("/*")) {
            const int kraj = tekst.indexOf(QLatin1String("*/"), i + 2);
            if (kraj < 0)
                return ne(QStringLiteral("Upit ima nezatvoren komentar."));
            // This is the closing '/', and the loop's own step moves past it.
            i = kraj + 1;
            van += QLatin1Char(' ');
            continue;
        }
        if (ch == QLatin1Char('$'))
            return ne(QStringLiteral("Upit ne sme sadržati znak $ osim oznaka $godina$ i $mesec$."));
        // Blanks after the semicolon are accepted, so "select 1; " passes while "select 1; select
        // 2" is refused.
        if (zavrsen && !ch.isSpace())
            return ne(QStringLiteral("Upit sme imati samo jednu naredbu."));
        if (ch == QLatin1Char(';')) {
            zavrsen = true;
            continue;
        }
        van += ch;
    }
    // Blanks and opening parentheses may come first, as in "(select …". The word boundary keeps a
    // longer word such as "selected" from matching.
    static const QRegularExpression pocetak(QStringLiteral("^[\\s(]*(select|with)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!pocetak.match(van).hasMatch())
        return ne(QStringLiteral("Upit mora biti jedna SELECT naredba."));
    // Only whole words match: "offset" and "updated_at" pass, while a bare "set" is refused even
    // as a column name. "into" is listed because SELECT … INTO creates a table.
    static const QRegularExpression pise(QStringLiteral("\\b(insert|update|delete|merge|drop|alter|create|truncate|"
                                                        "grant|revoke|call|exec|execute|copy|attach|pragma|into|"
                                                        "commit|rollback|begin|set|lock)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = pise.match(van);
    if (m.hasMatch())
        return ne(QStringLiteral("Upit sme samo da čita podatke (%1).").arg(m.captured(1)));
    // In strict mode a word inside quotes counts too: a query with vp = 'call' passes the test
    // above and is refused here.
    if (strogo) {
        // No engine guards this reading: the quoting rules of the engine
        // behind the driver are not known here, so the whole text, quoted
        // parts and comments included, holds one statement and no word that
        // writes.
        const int tacka = tekst.indexOf(QLatin1Char(';'));
        if (tacka >= 0 && !tekst.mid(tacka + 1).trimmed().isEmpty())
            return ne(QStringLiteral("Upit sme imati samo jednu naredbu."));
        const auto svuda = pise.match(tekst);
        if (svuda.hasMatch())
            return ne(QStringLiteral("Upit sme samo da čita podatke (%1).").arg(svuda.captured(1)));
    }
    return true;
}

// Replaces the placeholders with parameter marks in two notations at once. For 2024 and 03,
// "pyear=$godina$ and pmonth=$mesec$" becomes "pyear=? and pmonth=?" in sql, with params 2024 and
// 3 and paramsTekst "2024" and "03", and "pyear=$1 and pmonth=$2" in sqlServer, with paramsServer
// "2024" and "03".
PripremljenUpit pripremiUpit(const QString &upit, const QString &godina, const QString &mesec)
{
    // The month needs both digits: "3" is refused and "03" accepted. The values are checked before
    // the text is touched.
    static const QRegularExpression god(QStringLiteral("^\\d{4}$")), mes(QStringLiteral("^\\d{2}$"));
    if (!god.match(godina).hasMatch() || !mes.match(mesec).hasMatch())
        throw kovra::Error(GreskaPodatka, QStringLiteral("Neispravna godina ili mesec obračuna (%1/%2)")
                                               .arg(godina.left(8), mesec.left(8)));
    PripremljenUpit p;
    const QString G = QStringLiteral("$godina$"), M = QStringLiteral("$mesec$");
    // The server numbers each value once, in the order it first stands.
    int brojGodine = 0, brojMeseca = 0;
    int i = 0;
    while (i < upit.size()) {
        const int g = upit.indexOf(G, i), m = upit.indexOf(M, i);
        // No placeholder is left, so the rest of the query is copied to both texts as it stands.
        if (g < 0 && m < 0) {
            p.sql += upit.mid(i);
            p.sqlServer += upit.mid(i);
            break;
        }
        // The nearer of the two placeholders comes next; -1 means that one does not occur again.
        const bool jeGodina = g >= 0 && (m < 0 || g < m);
        const int gde = jeGodina ? g : m;
        p.sql += upit.mid(i, gde - i) + QLatin1Char('?');
        // A reference, so that the number given at the first occurrence is remembered for the
        // later ones. If the month stands first in the query it becomes $1, and a second $mesec$
        // is written as $1 again without another value.
        int &broj = jeGodina ? brojGodine : brojMeseca;
        if (broj == 0) {
            p.paramsServer << Value(jeGodina ? godina : mesec);
            broj = int(p.paramsServer.size());
        }
        p.sqlServer += upit.mid(i, gde - i) + QLatin1Char('$') + QString::number(broj);
        // These two lists grow at each occurrence, because each '?' takes a value of its own, in
        // the order of the text.
        p.params << Value(jeGodina ? godina.toInt() : mesec.toInt());
        p.paramsTekst << Value(jeGodina ? godina : mesec);
        i = gde + int(jeGodina ? G.size() : M.size());
    }
    return p;
}

// Takes one of two roads. A server gets the numbered statement with text values, over the open
// connection or from the connection data in izvor; any other database needs an open connection and
// gets the '?' statement. Errors in the query, the year or the month are thrown before anything is
// sent.
RecordsetPtr citajEvidenciju(const Izvor &izvor, const QString &upit, const QString &godina, const QString &mesec)
{
    const auto p = pripremiUpit(upit, godina, mesec);
    // An open connection decides the kind; the server data counts only when there is none.
    const bool server = izvor.veza ? izvor.veza->kind() == kovra::db::Kind::Server
                                   : izvor.server.kind == kovra::db::Kind::Server;
    const bool odbc = izvor.veza && izvor.veza->kind() == kovra::db::Kind::Odbc;
    QString zasto;
    // The query is checked as it was typed, since proveriUpit replaces the placeholders itself.
    // ODBC connections get the strict reading.
    if (!proveriUpit(upit, &zasto, odbc))
        throw kovra::Error(0, zasto);
    if (server) {
        // Year and month go as text of unknown type: the server reads each
        // as the column it is compared with, text ('03') or number (3).
        kovra::db::ServerStatement st;
        st.sql = p.sqlServer;
        st.params = p.paramsServer;
        st.timeoutSeconds = izvor.cekanje;
        st.maxRows = NajviseRedovaUpita;
        st.maxBytes = NajviseBajtovaUpita;
        st.waitText = QStringLiteral("Čitam evidenciju prisustva…");
        return izvor.veza ? kovra::db::readOnServerOf(*izvor.veza, st)
                          : kovra::db::readOnServer(izvor.server, izvor.lozinka, st);
    }
    if (!izvor.veza)
        throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Baza nije otvorena"));
    // One statement, one bound: an empty answer is the answer. A whole
    // number is matched by a numeric column, by a column of no declared type
    // holding numbers (a view of literals) and, taking the text column's
    // type, by a text column holding the same digits; only a value written
    // with a leading zero ("03") goes as that text, which a text column
    // holds so and a numeric column takes as its number. The same time limit
    // as on a server, a bound on the rows, and the notice with "Prekini"
    // while it lasts.
    kovra::db::Params vrednosti;
    for (int i = 0; i < p.paramsTekst.size(); ++i) {
        const QString t = p.paramsTekst.at(i).toString();
        // For run 2024/03 the year goes as the number 2024 and the month as the text "03"; for
        // month 11 both go as numbers.
        vrednosti << (t.size() > 1 && t.startsWith(QLatin1Char('0')) ? p.paramsTekst.at(i) : p.params.at(i));
    }
    kovra::db::ReadLimits granice;
    granice.timeoutSeconds = izvor.cekanje;
    // The bound on rows wraps the statement, in the file engine's own words.
    granice.maxRows = izvor.veza->kind() == kovra::db::Kind::Embedded ? NajviseRedovaUpita : 0;
    granice.maxValueBytes = NajviseBajtovaVrednosti;
    granice.maxBytes = NajviseBajtovaUpita;
    granice.waitText = QStringLiteral("Čitam evidenciju prisustva…");
    return kovra::db::queryReadOnly(*izvor.veza, p.sql, vrednosti, granice);
}

// Creates only the tables that are absent and leaves an existing one as it is, its rows included.
void napraviTabeleAkoNema(Connection &c)
{
    const auto &reg = kovra::db::SchemaRegistry::global();
    for (const char *ime : {"VrSati", "Sati"}) {
        const QString t = QString::fromLatin1(ime);
        if (core::PostojiTabela(t, &c))
            continue;
        const kovra::db::TableDef *def = reg.table(t);
        if (!def)
            throw kovra::Error(3265, QStringLiteral("Nepoznata tabela %1").arg(t));
        // VrSati is created and filled in the same transaction, so a failure while the kinds are
        // written undoes the step as a whole.
        kovra::db::inTransaction(c, [&] {
            for (const QString &sql : kovra::db::SchemaRegistry::createTableSql(*def, c.kind()))
                c.execute(sql);
            if (t == QLatin1String("VrSati"))
                upisiVrsteSati(c);
        });
        c.forgetPrepared();
    }
}

// Fills a new VrSati with the starting kinds, all active. The codes are texts, so "01" and "101"
// are separate kinds and a source that sends "1" matches neither. The run column (Sati) is not set
// here; until an active kind has one, its hours make vrsteBezKolone report it.
void upisiVrsteSati(Connection &c)
{
    static const struct {
        const char *vp, *opis;
    } vrste[] = {
        {"000", "Mesečni Fond"},          {"01", "Redovan Rad"},
        {"02", "Odobrena preraspodjela"}, {"03", "Godišnji odmor"},
        {"04", "Plaćena preraspodjela"},  {"05", "Neplaćeni odmor"},
        {"06", "Plaženo odsustvo"},       {"07", "Državni praznik"},
        {"08", "Bolovanje do 60"},        {"09", "Bolovanje preko 60"},
        {"10", "Bolovanje povreda na radu"}, {"101", "Državni praznik plaćen"},
        {"102", "Noćni sati"},            {"103", "Rad nedeljom"},
        {"104", "Dvok.iznad 1 sat"},      {"11", "Davanje krvi"},
        {"12", "Porodjilski odmor"},      {"13", "Njega"},
        {"14", "Sluzbeno putovanje"},     {"16", "Neopravdani izostanci"},
        {"17", "Trudnicki odmor"},        {"18", "Suspenzija"},
        {"201", "Prevoz na posao"},       {"202", "Efektivni sati"},
    };
    for (const auto &v : vrste)
        c.execute(QStringLiteral("INSERT INTO VrSati (Vp, Opis, Procenat, Aktivan) VALUES (?, ?, ?, ?)"),
                  {QString::fromUtf8(v.vp), QString::fromUtf8(v.opis), 0.0, 1});
}

QList<RedSati> redoviSelekcije(Recordset &rs)
{
    return redovi(rs, "mnr", "pyear", "pmonth", "vp", "cvalue");
}

// A transfer file carries the column names of the Sati table itself, as satiObracuna selects them.
QList<RedSati> redoviFajla(Recordset &rs)
{
    return redovi(rs, "Radnik", "godina", "mesec", "vp", "sati");
}

// The text of the error reads "Red 3: …", while the row, the worker and the reason are also kept
// apart for porukaLosegReda.
LosRed::LosRed(int red, std::optional<qint32> radnik, const QString &zasto)
    : kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Red %1: %2").arg(red).arg(zasto)), m_red(red),
      m_radnik(radnik), m_zasto(zasto)
{
}

// Turns the refusal into a message for the operator, with the names of the workers who carry the
// attendance number. If several share it they are all listed; if nobody has it, the message says
// so.
QString porukaLosegReda(Connection &c, const LosRed &r)
{
    QString ko;
    if (r.radnik()) {
        QStringList imena;
        const auto radnici = radniciPoBroju(c);
        const auto [od, doo] = radnici.equal_range(*r.radnik());
        for (auto it = od; it != doo; ++it)
            imena << (it->second.first + QLatin1Char(' ') + it->second.second).trimmed();
        ko = imena.isEmpty()
                 ? QStringLiteral(", broj u evidenciji %1 (nijedan radnik nema taj broj)").arg(*r.radnik())
                 : QStringLiteral(", radnik %1 (broj u evidenciji %2)").arg(imena.join(QStringLiteral(", ")))
                       .arg(*r.radnik());
    }
    // The worker's text and the reason go in through one arg call, so a percent sign inside either
    // of them is not taken for a placeholder.
    return QStringLiteral("Sati nisu preneseni: red %1%2: %3.\n\nIspravite taj red u evidenciji prisustva "
                          "(ili u fajlu za prenos) i ponovite prenos. Sati obračuna su ostali kakvi su bili.")
        .arg(r.red())
        .arg(ko, r.zasto());
}

// The ordered set lists each number once, in numeric order, however many rows it has.
QStringList nepoznatiBrojevi(Connection &c, const QList<RedSati> &redovi)
{
    const auto radnici = radniciPoBroju(c);
    std::set<qint32> nepoznati;
    for (const RedSati &r : redovi)
        if (radnici.count(r.radnik) == 0)
            nepoznati.insert(r.radnik);
    QStringList out;
    for (qint32 n : nepoznati)
        out << QString::number(n);
    return out;
}

bool imaSati(Connection &c, qint32 broj)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Sati WHERE Broj = ?"), {broj}).toInt() > 0;
}

// Here redovi is the whole content to store for the run. With zameni true the run's earlier rows
// are deleted first, whatever month they belong to; with false the new rows are added to them.
void upisiSate(Connection &c, qint32 broj, const QList<RedSati> &redovi, bool zameni)
{
    // A worker's kind of hours comes once a month: a second row is refused
    // by its place in the source before anything changes.
    QSet<QString> vidjeno;
    for (int i = 0; i < redovi.size(); ++i) {
        const RedSati &r = redovi.at(i);
        // The key joins worker, year, month and kind, for example "125|2024|03|01".
        const QString kljuc = QStringLiteral("%1|%2|%3|%4").arg(r.radnik).arg(r.godina, r.mesec, r.vp);
        if (vidjeno.contains(kljuc))
            throw LosRed(i + 1, r.radnik,
                         QStringLiteral("vrsta sati %1 za %2/%3 već je data u jednom od ranijih redova")
                             .arg(r.vp, r.mesec, r.godina));
        vidjeno.insert(kljuc);
    }
    // Deleting and inserting share one transaction, so a failed insert also brings the earlier
    // hours back.
    kovra::db::inTransaction(c, [&] {
        if (zameni)
            c.execute(QStringLiteral("DELETE FROM Sati WHERE Broj = ?"), {broj});
        // r.radnik, the attendance number, goes into Sati.Radnik. Neto and Bruto start at zero.
        for (const RedSati &r : redovi)
            c.execute(QStringLiteral("INSERT INTO Sati (Radnik, Broj, godina, mesec, vp, sati, Neto, Bruto) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                      {r.radnik, broj, r.godina, r.mesec, r.vp, Value(r.sati.toDouble()), Value(Money()),
                       Value(Money())});
    });
}

// Gives the run's rows of every month, not only its own. pregled and kontrola both build on this
// set.
RecordsetPtr satiObracuna(Connection &c, qint32 broj)
{
    return c.query(QStringLiteral("SELECT Radnik, Broj, godina, mesec, vp, sati, Neto, Bruto FROM Sati WHERE Broj = ? "
                                  "ORDER BY Radnik, vp"),
                   {broj});
}

void snimiXml(Recordset &rs, const QString &putanja)
{
    kovra::db::PersistXml::save(rs, putanja);
}

RecordsetPtr otvoriXml(const QString &putanja)
{
    QFile f(putanja);
    // A path that cannot be opened gives an error naming the file, before the reader is called.
    if (!f.open(QIODevice::ReadOnly))
        throw kovra::Error(53, QStringLiteral("Ne postoji fajl ") + putanja);
    // The rowset reader refuses a document type (and with it entities)
    // wherever it stands.
    return kovra::db::PersistXml::read(f, putanja);
}

// Builds a detached list of the run's stored hours with the workers' codes and names and the
// description of the kind. A stored row appears once for each worker who carries its attendance
// number, so two workers sharing a number give two rows.
RecordsetPtr pregled(Connection &c, qint32 broj)
{
    const auto radnici = radniciPoBroju(c);
    QHash<QString, QString> opisi;
    for (RecordsetPtr v = c.query(QStringLiteral("SELECT Vp, Opis FROM VrSati")); !v->eof(); v->moveNext())
        opisi.insert(v->value(0).toString(), v->value(1).toString());
    using namespace kovra::db;
    // The order of these columns is fixed: the code below fills them by position, 0 to 7.
    RecordsetPtr out = Recordset::createDetached(
        {polje("Radnik", AdoType::Integer), polje("Sifra", AdoType::VarWChar, 4),
         polje("ImeRadnika", AdoType::VarWChar, 40), polje("Godina", AdoType::VarWChar, 4),
         polje("Mesec", AdoType::VarWChar, 2), polje("Vp", AdoType::VarWChar, 3),
         polje("Vrsta_Sati", AdoType::VarWChar, 50), polje("Sati", AdoType::Double)});
    RecordsetPtr s = satiObracuna(c, broj);
    for (; !s->eof(); s->moveNext()) {
        const qint32 rad = qint32(s->value(QStringLiteral("Radnik")).toInt());
        const QString vp = s->value(QStringLiteral("vp")).toString();
        auto dodaj = [&](const Value &sifra, const Value &ime) {
            out->addNew();
            out->setValue(0, rad);
            out->setValue(1, sifra);
            out->setValue(2, ime);
            out->setValue(3, s->value(QStringLiteral("godina")));
            out->setValue(4, s->value(QStringLiteral("mesec")));
            out->setValue(5, vp);
            // A kind absent from VrSati keeps its row, with a null description.
            out->setValue(6, opisi.contains(vp) ? Value(opisi.value(vp)) : Value::null());
            out->setValue(7, s->value(QStringLiteral("sati")).isNullOrEmpty()
                                 ? Value::null() : Value(s->value(QStringLiteral("sati")).toDouble()));
            out->update();
        };
        const auto [od, do_] = radnici.equal_range(rad);
        // Nobody has this number: the row is still shown, with an empty code and name, so that the
        // hours do not disappear from the list.
        if (od == do_)
            dodaj(Value::null(), Value::null());
        for (auto it = od; it != do_; ++it)
            dodaj(it->second.first, it->second.second);
    }
    // Adding rows leaves the cursor on the last one, so it is put back on the first for the
    // reader.
    if (!out->isEmptySet())
        out->moveFirst();
    return out;
}

// Gives the stored rows whose attendance number belongs to no worker, in the same columns as
// satiObracuna.
RecordsetPtr kontrola(Connection &c, qint32 broj)
{
    const auto radnici = radniciPoBroju(c);
    RecordsetPtr s = satiObracuna(c, broj);
    QList<kovra::db::FieldInfo> polja;
    for (int i = 0; i < s->fieldCount(); ++i) {
        kovra::db::FieldInfo f = s->fieldInfo(i);
        // The copied column descriptions are cut loose from the Sati table and made writable,
        // since the detached set is filled by value below.
        f.baseTable.clear();
        f.baseColumn.clear();
        f.readOnly = false;
        polja << f;
    }
    RecordsetPtr out = Recordset::createDetached(polja);
    for (; !s->eof(); s->moveNext()) {
        if (radnici.count(qint32(s->value(QStringLiteral("Radnik")).toInt())) > 0)
            continue;
        out->addNew();
        for (int i = 0; i < s->fieldCount(); ++i)
            out->setValue(i, s->value(i));
        out->update();
    }
    if (!out->isEmptySet())
        out->moveFirst();
    return out;
}

// Builds the closing message. A refusal stands alone, because UpisSatiUObracun returns before it
// fills the other lists; otherwise each list that is not empty adds a paragraph of its own.
QString IshodObracuna::poruka() const
{
    const QString lista = QStringLiteral(", ");
    if (odbijeno())
        return QStringLiteral("Sati nisu upisani u obračun: vrste sati iz evidencije nemaju kolonu obračuna: %1.\n\n"
                              "Za svaku vrstu upišite kolonu \"Sati\" u šifarniku (Maticni podaci > Sati) ili je "
                              "isključite (\"Aktivan\"), pa ponovite \"Obračun\".")
            .arg(bezKolone.join(lista));
    QString t = QStringLiteral("Obračun završen");
    QStringList kolone;
    // One entry per run column, with the hours added to it over all lines, written with two
    // decimals in the user's locale.
    for (const auto &[k, s] : upisano)
        kolone << k + QLatin1Char(' ') + s.formatLocale(2);
    t += QStringLiteral("\n\nPreračunato linija: %1").arg(linija);
    if (!kolone.isEmpty())
        t += QStringLiteral("\nUpisani sati: ") + kolone.join(lista);
    if (!nepoznatiRadnici.isEmpty())
        t += QStringLiteral("\n\nRadnici iz evidencije kojih nema u bazi radnika (sati nisu preneseni): ")
             + nepoznatiRadnici.join(lista);
    if (!neaktivneVrste.isEmpty())
        t += QStringLiteral("\n\nNeaktivne vrste sati (nisu prenesene): ") + neaktivneVrste.join(lista);
    if (!nepoznateVrste.isEmpty())
        t += QStringLiteral("\n\nVrste sati kojih nema u šifarniku sati (nisu prenesene): ") + nepoznateVrste.join(lista);
    if (!bezBroja.isEmpty())
        t += QStringLiteral("\n\nRadnici bez ID broja iz evidencije (nisu menjani): ") + bezBroja.join(lista);
    if (!bezSati.isEmpty())
        t += QStringLiteral("\n\nRadnici bez uvezenih sati za ovaj mesec (nisu menjani): ") + bezSati.join(lista);
    if (drugiMesec > 0)
        t += QStringLiteral("\n\nRedovi sati drugog meseca (nisu preneseni): %1").arg(drugiMesec);
    if (!nepoznateKolone.isEmpty())
        t += QStringLiteral("\n\nKolone iz šifarnika sati kojih nema među satima obračuna (preskočene): ")
             + nepoznateKolone.join(lista);
    return t;
}

namespace {

// Is this stored year and month the run's? The source may give "3" or "03".
bool mesecObracuna(const Value &godina, const Value &mesec, int g, int m)
{
    bool okG = false, okM = false;
    const int sg = tekst(godina).toInt(&okG), sm = tekst(mesec).toInt(&okM);
    // Both conversions must succeed, because a failed one gives 0 and not an error. A stored row
    // with an unreadable year or month therefore belongs to no run month.
    return okG && okM && sg == g && sm == m;
}

int celiBroj(const QString &t)
{
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    // -1 is neither a year nor a month, so a run whose own year or month cannot be read matches no
    // real stored month.
    return ok ? n : -1;
}

// The attendance numbers that have rows of the run's year and month.
QSet<qint32> brojeviSaSatima(Connection &c, qint32 obracun, int g, int m)
{
    QSet<qint32> out;
    for (RecordsetPtr s = c.query(QStringLiteral("SELECT Radnik, godina, mesec FROM Sati WHERE Broj = ?"), {obracun});
         !s->eof(); s->moveNext())
        if (mesecObracuna(s->value(1), s->value(2), g, m))
            out.insert(qint32(s->value(0).toInt()));
    return out;
}

// The kinds of VrSati as "Obračun" reads them.
struct Vrsta {
    QString opis, kolona;
    bool aktivna = false;
};
// The map is sorted by the code of the kind, and vrsteBezKolone lists its result in that order.
QMap<QString, Vrsta> vrsteSati(Connection &c)
{
    QMap<QString, Vrsta> out;
    for (RecordsetPtr v = c.query(QStringLiteral("SELECT Vp, Opis, Sati, Aktivan FROM VrSati")); !v->eof(); v->moveNext()) {
        Vrsta k;
        k.opis = v->value(1).toString().trimmed();
        k.kolona = v->value(2).isNullOrEmpty() ? QString() : v->value(2).toString().trimmed();
        // A null in Aktivan counts as inactive, as does 0.
        k.aktivna = !v->value(3).isNullOrEmpty() && v->value(3).toDouble() != 0;
        out.insert(v->value(0).toString(), k);
    }
    return out;
}

// The run line's hours columns by their names in lower case.
QHash<QString, QString> koloneSati(Connection &c)
{
    QHash<QString, QString> out;
    // The condition is never true, so no line is read; the query serves only to get the field
    // names.
    RecordsetPtr rs = c.query(QStringLiteral("SELECT * FROM Obracun WHERE 1 = 0"));
    // The key is in lower case and the value keeps the real spelling, so a name typed in another
    // case in VrSati still finds its column.
    for (const QString &k : FrmSati::kolonaSati(rs->fieldNames()))
        out.insert(k.toLower(), k);
    return out;
}

// Kinds that carry hours of their own: the month's fund and "202" never go
// into the run.
bool prenosiSe(const QString &vp)
{
    return vp != VrstaMesecniFond && vp != QLatin1String("202");
}

// The run's stored hours of its year and month, summed by attendance number
// and kind.
std::map<std::pair<qint32, QString>, Money> satiMeseca(Connection &c, qint32 obracun, int g, int m)
{
    // Several rows of one worker and kind are added together: 8 and 4 hours give one entry of 12.
    // Rows of another month and rows without hours are left out.
    std::map<std::pair<qint32, QString>, Money> out;
    for (RecordsetPtr s = c.query(QStringLiteral("SELECT Radnik, godina, mesec, vp, sati FROM Sati WHERE Broj = ?"),
                                  {obracun});
         !s->eof(); s->moveNext()) {
        if (!mesecObracuna(s->value(1), s->value(2), g, m) || s->value(4).isNullOrEmpty())
            continue;
        out[{qint32(s->value(0).toInt()), s->value(3).toString()}] += s->value(4).toMoney();
    }
    return out;
}

QString saSatima(const QString &ko, const Money &sati)
{
    return QStringLiteral("%1 (%2 sati)").arg(ko, sati.formatLocale(2));
}

QString imeVrste(const QString &vp, const Vrsta &k)
{
    return k.opis.isEmpty() ? vp : vp + QLatin1Char(' ') + k.opis;
}

} // namespace

// Names the kinds that would stop the transfer: active ones, with hours this month for a known
// worker, whose column is empty or is no hours column of the run. It only reads, so it can be
// asked before the transfer.
QStringList vrsteBezKolone(Connection &c, qint32 broj, const QString &godina, const QString &mesec)
{
    const auto radnici = radniciPoBroju(c);
    const auto vrste = vrsteSati(c);
    const auto kolone = koloneSati(c);
    QSet<QString> bez;
    for (const auto &[kljuc, sati] : satiMeseca(c, broj, celiBroj(godina), celiBroj(mesec))) {
        const auto &[radnik, vp] = kljuc;
        // Unknown workers and unknown kinds do not block the transfer; UpisSatiUObracun names them
        // in its closing message.
        if (sati == Money() || !prenosiSe(vp) || radnici.count(radnik) == 0 || !vrste.contains(vp))
            continue;
        const Vrsta &k = vrste[vp];
        // A kind without a column has an empty name, which is not among the columns either, so one
        // test covers both cases.
        if (k.aktivna && !kolone.contains(k.kolona.toLower()))
            bez.insert(vp);
    }
    QStringList out;
    for (auto it = vrste.cbegin(); it != vrste.cend(); ++it)
        if (bez.contains(it.key()))
            out << imeVrste(it.key(), it.value());
    return out;
}

// Lists the workers on the run's lines who have a readable attendance number but no row for its
// month. These are the workers whose lines UpisSatiUObracun passes over unless obrisiBezSati is
// true. Workers without a number are not listed here.
QStringList radniciBezSati(Connection &c, qint32 broj, const QString &godina, const QString &mesec)
{
    const QSet<qint32> imaju = brojeviSaSatima(c, broj, celiBroj(godina), celiBroj(mesec));
    QStringList out;
    for (RecordsetPtr r = c.query(QStringLiteral("SELECT Obracun.Radnik, Radnik.IDRis FROM Obracun INNER JOIN Radnik ON "
                                                 "Obracun.Radnik = Radnik.Radnik WHERE Obracun.Broj = ? "
                                                 "ORDER BY Obracun.Radnik"),
                                  {broj});
         !r->eof(); r->moveNext()) {
        bool ok = false;
        const qint32 id = r->value(1).toString().trimmed().toInt(&ok);
        if (ok && !imaju.contains(id))
            out << r->value(0).toString();
    }
    return out;
}

// Writes the stored hours of the run's month into its lines. After the check for kinds without a
// column, it gathers what will not be transferred, then for each line clears the imported columns,
// adds the hours up by column, saves and has the engine recompute the line. Year and month come
// from the engine, so it has to be set to the run given by broj.
IshodObracuna UpisSatiUObracun(Connection &c, qint32 broj, kovra::calc::Engine &e,
                               const std::function<void(int, int, const QString &)> &napredak, bool obrisiBezSati)
{
    IshodObracuna ishod;
    ishod.bezKolone = vrsteBezKolone(c, broj, e.GodinaObracuna(), e.MesecObracuna());
    // Refused before any line is opened, so the run is left as it was.
    if (ishod.odbijeno())
        return ishod;
    const int godina = celiBroj(e.GodinaObracuna()), mesec = celiBroj(e.MesecObracuna());
    const QSet<qint32> imaju = brojeviSaSatima(c, broj, godina, mesec);
    {
        // What the month holds that no line receives, named in the closing message.
        const auto radnici = radniciPoBroju(c);
        const auto vrste = vrsteSati(c);
        std::map<qint32, Money> nepoznati;
        std::map<QString, Money> bezVrste, neaktivne;
        for (const auto &[kljuc, sati] : satiMeseca(c, broj, godina, mesec)) {
            const auto &[radnik, vp] = kljuc;
            if (sati == Money() || !prenosiSe(vp))
                continue;
            // Each sum lands in one list only, and the worker is tested first: hours of an unknown
            // worker are reported under his number even when their kind is unknown too.
            if (radnici.count(radnik) == 0)
                nepoznati[radnik] += sati;
            else if (!vrste.contains(vp))
                bezVrste[vp] += sati;
            else if (!vrste[vp].aktivna)
                neaktivne[vp] += sati;
        }
        for (const auto &[r, s] : nepoznati)
            ishod.nepoznatiRadnici << saSatima(QString::number(r), s);
        for (const auto &[vp, s] : bezVrste)
            ishod.nepoznateVrste << saSatima(vp, s);
        for (const auto &[vp, s] : neaktivne)
            ishod.neaktivneVrste << saSatima(imeVrste(vp, vrste[vp]), s);
    }
    std::map<QString, Money> upisano;
    RecordsetPtr linije = Recordset::create();
    linije->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? ORDER BY Radnik"), &c,
                 kovra::db::LockType::Optimistic, {broj});
    // Hours columns only, in their own spelling: a name from the table never
    // reaches a column the import has no business with.
    QHash<QString, QString> kolone;
    for (const QString &k : FrmSati::kolonaSati(linije->fieldNames()))
        kolone.insert(k.toLower(), k);
    // Translates a column name from VrSati into the run's own spelling. An empty name gives an
    // empty result quietly; a name that is no hours column is also noted, once, for the closing
    // message.
    auto kolona = [&](const Value &v) -> QString {
        const QString ime = v.isNullOrEmpty() ? QString() : v.toString().trimmed();
        if (ime.isEmpty())
            return {};
        const QString k = kolone.value(ime.toLower());
        if (k.isEmpty() && !ishod.nepoznateKolone.contains(ime))
            ishod.nepoznateKolone << ime;
        return k;
    };
    auto aktivna = [](const Value &v) { return !v.isNullOrEmpty() && v.toDouble() != 0; };

    // The active kinds that name a column, cleared on every line (but the month's fund).
    QStringList zaBrisanje;
    for (RecordsetPtr v = c.query(QStringLiteral("SELECT Vp, Sati, Aktivan FROM VrSati ORDER BY Vp")); !v->eof();
         v->moveNext()) {
        // Columns named only by inactive kinds are not cleared, so whatever a line holds there
        // stays.
        if (!aktivna(v->value(2)))
            continue;
        const QString k = kolona(v->value(1));
        // Several kinds may name the same column; it is cleared once.
        if (!k.isEmpty() && v->value(0).toString() != VrstaMesecniFond && !zaBrisanje.contains(k))
            zaBrisanje << k;
    }

    const int n = linije->recordCount();
    int i = 0;
    for (linije->moveFirst(); !linije->eof(); linije->moveNext()) {
        const QString radnik = linije->value(QStringLiteral("Radnik")).toString();
        // The counter advances for skipped lines too, so it reaches n at the end.
        if (napredak)
            napredak(++i, n, radnik);
        bool ok = false;
        // The line carries the worker's code, while Sati is keyed by the attendance number, so the
        // number is looked up first. An empty or non-numeric one leaves ok false.
        const qint32 idRis = c.scalar(QStringLiteral("SELECT IDRis FROM Radnik WHERE Radnik = ?"), {radnik})
                                 .toString().trimmed().toInt(&ok);
        if (!ok) {
            // Hours typed by hand stay; nothing of this line is touched.
            ishod.bezBroja << radnik;
            continue;
        }
        if (!imaju.contains(idRis) && !obrisiBezSati) {
            // Nothing of the month came for him: his line stays as it is
            // unless the operator said to clear it.
            ishod.bezSati << radnik;
            continue;
        }
        // The columns start from zero so that a repeated transfer does not double them: a line
        // with 168 hours goes to 0 and back to 168, not to 336.
        for (const QString &k : std::as_const(zaBrisanje))
            linije->setValue(k, Value(0));
        // With no column to clear, no edit was started and there is nothing to save.
        if (linije->editMode() != kovra::db::EditMode::None)
            linije->update();
        // Sums by column and not by kind: kinds 01 with 160 hours and 04 with 8, both set to the
        // same column, give 168.
        QHash<QString, Money> zbir;
        RecordsetPtr sati = c.query(QStringLiteral("SELECT Sati.vp, Sati.sati, VrSati.Sati AS Kolona, VrSati.Aktivan, "
                                                   "Sati.godina, Sati.mesec "
                                                   "FROM Sati LEFT JOIN VrSati ON Sati.vp = VrSati.Vp "
                                                   "WHERE Sati.Broj = ? AND Sati.Radnik = ? ORDER BY Sati.vp"),
                                    {broj, idRis});
        for (; !sati->eof(); sati->moveNext()) {
            // Rows of another month are kept but never added to this run.
            if (!mesecObracuna(sati->value(4), sati->value(5), godina, mesec)) {
                // Counted only on lines that get this far, so rows of skipped or unknown workers
                // are not in the number.
                ++ishod.drugiMesec;
                continue;
            }
            const QString vp = sati->value(0).toString();
            // A kind missing from VrSati comes out of the LEFT JOIN with a null Aktivan and is
            // passed over as inactive.
            if (vp == VrstaMesecniFond || vp == QLatin1String("202") || !aktivna(sati->value(3)))
                continue;
            const QString k = kolona(sati->value(2));
            if (k.isEmpty() || sati->value(1).isNullOrEmpty())
                continue;
            if (!zbir.contains(k)) {
                // The sum starts from what the line holds now, which is zero for the columns
                // cleared above; a null counts as zero.
                const Value v = linije->value(k);
                zbir.insert(k, amountOrZero(v));
            }
            zbir[k] += sati->value(1).toMoney();
            upisano[k] += sati->value(1).toMoney();
        }
        // Only columns that received hours are written. Without any, the line keeps its cleared
        // values and the update below is not needed.
        for (auto it = zbir.cbegin(); it != zbir.cend(); ++it)
            linije->setValue(it.key(), Value(it.value().toDouble()));
        if (linije->editMode() != kovra::db::EditMode::None)
            linije->update();
        // Runs after the new hours are saved, because the engine recomputes the line from them. It
        // is also reached when the line was only cleared.
        e.PreracunajSate(linije.get(), nullptr);
        ++ishod.linija;
    }
    // The map gives the columns in the order of their names, and the message shows them so.
    for (const auto &[k, s] : upisano)
        ishod.upisano << qMakePair(k, s);
    return ishod;
}

} // namespace kovra::registry::ris
