/*
 * Looks names up in the catalog, turns loosely typed values into SQL literals, display text or
 * money, searches recordsets, works out next codes and fills command parameters. Where no
 * connection is passed the work is done on plateConn(). Dates are recognised in one place,
 * kaoDatum, which the literal, display, search and parameter routines share, so a text accepted by
 * one is read the same way by the others. The table, view and field probes and the converters
 * swallow exceptions and return a neutral result, whereas PostojiProcedura and SledecaSifra let
 * them reach the caller.
 */
#include "DbUtil.h"

#include "CoreState.h"
#include "ErrorReport.h"
#include "platform/db/Catalog.h"
#include "platform/db/Sql.h"
#include "platform/types/Error.h"

#include <QLocale>
#include <cmath>

namespace kovra::core {

using kovra::Value;
using kovra::db::AdoType::VarWChar;

namespace {

// The result can still be null when there is no payroll connection, so callers test it before use.
kovra::db::Connection *ili(kovra::db::Connection *c) { return c ? c : plateConn(); }

const QDate NultiDan(1899, 12, 30);   // the date of the zero date-time value

bool jeNultoVreme(const QString &s)
{
    const QString t = s.trimmed();
    return t == QLatin1String("0:00:00") || t == QLatin1String("00:00:00")
           || t.compare(QLatin1String("12:00:00 AM"), Qt::CaseInsensitive) == 0;
}

// A value as a date-time when it is one (a date, or a text that reads as a
// date); numbers are not dates.
std::optional<QDateTime> kaoDatum(const Value &v)
{
    if (v.isDate()) {
        const QDateTime dt = v.toDateTime();
        if (dt.isValid()) return dt;
        return std::nullopt;
    }
    if (!v.isText())
        return std::nullopt;
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // A bare midnight has no date part for the formats below to match. It becomes the zero date
    // instead, which DatumSQL and FormatDatuma then pick out through jeNulaDatum and treat as no
    // date.
    if (jeNultoVreme(s))
        return QDateTime(NultiDan, QTime(0, 0));
    static const char *const formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm",
                                          "d.M.yyyy HH:mm:ss", "d.M.yyyy. HH:mm:ss", "d.M.yyyy H:mm:ss",
                                          "d.M.yyyy HH:mm", "d.M.yyyy. HH:mm"};
    // Each format must fit the whole text, so a text with a time is settled here and one without a
    // time falls through to the date-only list.
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid()) return dt;
    }
    // The day comes before the month in the slash form too: "03/04/2024" is 3 April. Dates without
    // a time get midnight.
    static const char *const dates[] = {"yyyy-MM-dd", "d.M.yyyy", "d.M.yyyy.", "d/M/yyyy"};
    for (const char *f : dates) {
        const QDate d = QDate::fromString(s, QLatin1String(f));
        if (d.isValid()) return QDateTime(d, QTime(0, 0));
    }
    // Last resort: the regional short form, so what is accepted from here on depends on the
    // settings of the machine.
    const QDate d = QLocale().toDate(s, QLocale::ShortFormat);
    if (d.isValid()) return QDateTime(d, QTime(0, 0));
    return std::nullopt;
}

// Both parts must be zero; 30.12.1899 at 08:00 still counts as a real value.
bool jeNulaDatum(const QDateTime &dt) { return dt.date() == NultiDan && dt.time().msecsSinceStartOfDay() == 0; }

// The numeric value at the start of a text, as the original's Val reads it:
// blanks skipped, an optional sign, digits and one decimal point.
double val(const QString &text)
{
    QString s;
    bool point = false;
    int i = 0;
    const QString t = text;
    while (i < t.size() && t.at(i).isSpace()) ++i;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        s += t.at(i++);
    // Blanks inside the number are skipped, and a second point or any other character ends it: "12
    // 34" gives 1234, "1.2.3" gives 1.2 and "12a5" gives 12.
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.isSpace()) continue;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) s += c;
        else if (c == QLatin1Char('.') && !point) { point = true; s += c; }
        else break;
    }
    bool ok = false;
    // Conversion fails when no digit was collected, as for an empty text or a lone sign, and the
    // result is then 0.
    const double d = s.toDouble(&ok);
    return ok ? d : 0.0;
}

// Returns the catalog's own spelling, not the caller's, so that the SQL built from it names the
// object as the database knows it. Empty means no match.
QString nadjiIme(const QStringList &imena, const QString &ime)
{
    for (const QString &n : imena)
        if (n.compare(ime, Qt::CaseInsensitive) == 0) return n;
    return {};
}

// JeBrojcaniTip also accepts codes listed here, whose values are not plain numbers. ParamAdd uses
// this test to spare them its numeric check.
bool jeBinarniTip(int t)
{
    using namespace kovra::db::AdoType;
    return t == Binary || t == VarBinary || t == LongVarBinary || t == Guid || t == Chapter || t == kovra::db::AdoType::Error;
}

} // namespace

// ---------------------------------------------------------------- probes

bool PostojiTabela(const QString &ime, kovra::db::Connection *konekcija)
{
    kovra::db::Connection *c = ili(konekcija);
    if (!c || !c->isOpen())
        return false;
    try {
        return kovra::db::Catalog(*c).hasTableOrView(ime);
    } catch (...) {
        // A failed lookup answers false too, so false can mean "could not tell" as well as "no
        // such table".
        return false;
    }
}

bool PostojiPogled(const QString &ime)
{
    kovra::db::Connection *c = plateConn();
    if (!c || !c->isOpen())
        return false;
    try {
        return kovra::db::Catalog(*c).hasView(ime);
    } catch (...) {
        // Clears the connection's error list so that a failed probe leaves no entries there for
        // later code to find.
        c->errors().clear();
        return false;
    }
}

bool PostojiProcedura(const QString &ime, kovra::db::Connection *konekcija)
{
    // The kind is tested before the connection, so on other kinds even a closed connection gives
    // false and not the exception below.
    if (vrstaBaze() != 3)
        return false;
    kovra::db::Connection *c = ili(konekcija);
    if (!c || !c->isOpen())
        throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Veza sa bazom podataka nije otvorena"));
    return kovra::db::Catalog(*c).hasProcedure(ime);
}

bool PostojiPolje(kovra::db::Recordset *rs, const QString &ime)
{
    if (!rs)
        return false;
    try {
        // This throw is caught just below, so a closed recordset leaves the same way as a failing
        // one: connection errors cleared, false returned.
        if (!rs->isOpen())
            throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Closed"));
        const QString trazeno = ime.toUpper();
        for (int i = 0; i < rs->fieldCount(); ++i)
            if (rs->fieldInfo(i).name.toUpper() == trazeno)
                return true;
        return false;
    } catch (...) {
        // Asking for the connection may itself throw, and the inner try keeps that from escaping
        // the probe.
        try {
            if (kovra::db::Connection *c = rs->activeConnection())
                c->errors().clear();
        } catch (...) {
        }
        return false;
    }
}

// ---------------------------------------------------------------- literals

QString DatumSQL(const Value &vrednost, bool krajDana, int vrsta)
{
    try {
        const auto dt = kaoDatum(vrednost);
        if (!dt)
            return QStringLiteral("NULL");
        if (jeNulaDatum(*dt))
            return QStringLiteral("Null");
        // An explicit kind wins over the core state, so case 0 is reached only when vrstaBaze()
        // itself is 0. Only the date goes into the literal: for kind 3, 5.3.2024 14:30 with
        // krajDana ends at 23:59:59 of that day.
        const int k = vrsta == 0 ? vrstaBaze() : vrsta;
        // The literal forms live with the data layer, one per engine.
        switch (k) {
        case 0:
        case 1:
            return kovra::db::sql::dateLiteral(dt->date(), kovra::db::Kind::Embedded, krajDana);
        case 2:
            return kovra::db::sql::dateLiteral(dt->date(), kovra::db::Kind::Odbc, krajDana);
        case 3:
            return kovra::db::sql::dateLiteral(dt->date(), kovra::db::Kind::Server, krajDana);
        default:
            return {};
        }
    } catch (...) {
        return QStringLiteral("Null");
    }
}

QString BrojSQL(const kovra::Money &iznos)
{
    try {
        if (iznos.isZero())
            return QStringLiteral("0");
        // The formatted text can carry a decimal comma, which SQL would read as a separator
        // between two values; 1234.5 must go out as "1234.5000".
        return iznos.format(QStringLiteral("0.0000")).replace(QLatin1Char(','), QLatin1Char('.'));
    } catch (...) {
        return QStringLiteral("0");
    }
}

QString FormatDatuma(const Value &vrednost, const QString &format)
{
    try {
        if (vrednost.isNullOrEmpty())
            return {};
        if (vrednost.isText() && jeNultoVreme(vrednost.toString()))
            return {};
        const auto dt = kaoDatum(vrednost);
        // The zero date is shown as blank, not as 30.12.1899.
        if (!dt || jeNulaDatum(*dt))
            return {};
        if (format.isEmpty())
            return QLocale().toString(dt->date(), QLocale::ShortFormat);
        // The date patterns callers write (d, dd, m, mm, mmm, mmmm, yy, yyyy):
        // months are 'm' there; other letters stand for themselves.
        QString qt;
        // Qt reads 'M' as month and 'm' as minute, so the callers' pattern is translated letter by
        // letter: "dd.mm.yyyy" becomes "dd.MM.yyyy". Capital D, M and Y are accepted as well.
        for (const QChar c : format) {
            const QChar l = c.toLower();
            if (l == QLatin1Char('m')) qt += QLatin1Char('M');
            else if (l == QLatin1Char('d') || l == QLatin1Char('y')) qt += l;
            else if (c.isLetter()) qt += QLatin1Char('\'') + QString(c) + QLatin1Char('\'');
            else if (c == QLatin1Char('\'')) qt += QStringLiteral("''");
            else qt += c;
        }
        return QLocale().toString(dt->date(), qt);
    } catch (...) {
        return {};
    }
}

kovra::Money UIznos(const Value &vrednost, int decimala)
{
    try {
        // Zero or a negative count means 2 and anything above 4 is held to 4, so rounding to whole
        // units cannot be asked for here.
        const int dec = (decimala <= 0) ? 2 : qMin(decimala, 4);
        if (vrednost.isNullOrEmpty() || vrednost.isDate())
            return {};
        if (vrednost.isText()) {
            const QString s = vrednost.toString().trimmed();
            if (s.isEmpty())
                return {};
            // Texts are read by the default locale of Money. One that does not parse gives zero,
            // which the caller cannot tell from a real zero.
            const auto m = kovra::Money::parse(s, kovra::Money::defaultLocale());
            if (!m)
                return {};
            return m->rounded(dec);
        }
        return vrednost.toMoney().rounded(dec);
    } catch (...) {
        return {};
    }
}

// ---------------------------------------------------------------- field types

bool JeBrojcaniTip(int tip)
{
    switch (tip) {
    case 2: case 3: case 4: case 5: case 6: case 10: case 11: case 14: case 16: case 17: case 18:
    case 19: case 20: case 21: case 64: case 72: case 128: case 131: case 136: case 139: case 204: case 205:
        return true;
    default:
        return false;
    }
}

bool JeTekstualniTip(int tip) { return tip == 129 || tip == 130 || tip == 200 || tip == 202; }

bool JeDatumskiTip(int tip) { return tip == 7 || tip == 133 || tip == 135; }

// ---------------------------------------------------------------- recordset operations

void NadjiURs(const QString &polje, kovra::db::Recordset &rs, const QString &tekst)
{
    try {
        // Only a current row can be remembered. When the search starts before the first or past
        // the last row, a miss has no place to return to.
        kovra::db::Bookmark pre = kovra::db::NoBookmark;
        if (!rs.bof() && !rs.eof())
            pre = rs.bookmark();
        const int fi = rs.fieldIndex(polje);
        if (fi < 0)
            return;
        const int tip = rs.fieldInfo(fi).type;
        kovra::db::RowPredicate pred;
        if (JeTekstualniTip(tip)) {
            // The predicates capture their values by copy. An empty search text matches the first
            // row whose field is not empty, since every text begins with it.
            pred = [fi, tekst](const kovra::db::RowView &r) {
                const Value v = r.value(fi);
                return !v.isNullOrEmpty() && v.toString().startsWith(tekst, Qt::CaseInsensitive);
            };
        } else if (JeDatumskiTip(tip)) {
            // The text must be a complete date; a half-typed one returns here without moving the
            // cursor. The time of the stored value is ignored in the comparison.
            const auto dt = kaoDatum(Value(tekst));
            if (!dt)
                return;
            const QDate d = dt->date();
            pred = [fi, d](const kovra::db::RowView &r) {
                const Value v = r.value(fi);
                return !v.isNullOrEmpty() && v.toDate() == d;
            };
        } else {
            // A decimal comma is accepted: "12,5" is sought as 12.5. With a thousands point,
            // "1.234,5" turns into "1.234.5", which is no number, and the cursor stays.
            QString t = tekst.trimmed();
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double broj = t.toDouble(&ok);
            if (!ok)
                return;   // not a number: the search ends without moving
            pred = [fi, broj](const kovra::db::RowView &r) {
                const Value v = r.value(fi);
                return !v.isNullOrEmpty() && v.isNumeric() && v.toDouble() == broj;
            };
        }
        if (rs.isEmptySet())
            return;
        // The search always restarts from the top, so it finds the first match of the set and not
        // the next one after the current row.
        rs.moveFirst();
        const bool found = rs.find(kovra::db::Criteria::fromPredicate(pred), 0, kovra::db::SearchDirection::Forward);
        if ((!found || rs.eof()) && pre != kovra::db::NoBookmark)
            rs.setBookmark(pre);
    } catch (...) {
    }
}

QString SledecaSifra(const QString &polje, const QString &tabela)
{
    kovra::db::Connection *c = plateConn();
    if (!c || !c->isOpen())
        throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Veza sa bazom podataka nije otvorena"));
    kovra::db::Catalog cat(*c);
    // Both names are matched against the catalog first, and only the catalog's spelling, passed
    // through sql::name, goes into the statements below.
    const QString t = nadjiIme(cat.tables(), tabela);
    if (t.isEmpty())
        throw kovra::Error(kovra::ErrNo::ItemNotFound, QStringLiteral("Tabela %1 ne postoji").arg(tabela));
    const QString f = nadjiIme(cat.columns(t), polje);
    if (f.isEmpty())
        throw kovra::Error(kovra::ErrNo::ItemNotFound, QStringLiteral("Polje %1 ne postoji u tabeli %2").arg(polje, t));
    namespace sql = kovra::db::sql;
    const Value max = c->scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(sql::name(f), sql::name(t)));
    if (max.isNullOrEmpty()) {
        // The first code of an empty table: "1", or as wide as a short text code field.
        kovra::db::RecordsetPtr rs = c->query(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(sql::name(f), sql::name(t)));
        const kovra::db::FieldInfo fi = rs->fieldInfo(0);
        rs->close();
        if (JeTekstualniTip(fi.type) && fi.definedSize >= 1 && fi.definedSize <= 10)
            return QStringLiteral("1").rightJustified(fi.definedSize, QLatin1Char('0'));
        return QStringLiteral("1");
    }
    const QString s = max.toString().trimmed();
    // "0041" gives 42, padded back to four places as "0042". Padding never cuts, so "9" grows to
    // "10".
    const double n = val(s) + 1;
    const long long k = std::llround(n);
    const QString digits = QString::number(k < 0 ? -k : k);
    // The minus sign is not a digit place: "-05" has width 2, and its next code is "-04".
    const int width = int(s.size()) - (k < 0 ? 1 : 0);
    return (k < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(width, QLatin1Char('0'));
}

// ---------------------------------------------------------------- command parameters

void ParamAdd(kovra::db::Command &cmd, int tip, const Value &vrednost, const QString &ime, long velicina)
{
    kovra::db::Parameter p;
    p.name = ime;
    p.type = tip;
    p.direction = 1;
    p.size = velicina > 0 ? int(velicina) : 0;
    try {
        // An Empty value skips all the checks, and the parameter is appended with its value unset.
        if (!vrednost.isEmpty()) {
            const bool prazno = vrednost.isNull() || (vrednost.isText() && vrednost.toString().isEmpty());
            if (prazno) {
                p.value = tip == VarWChar ? Value(QStringLiteral(" ")) : Value::null();
            } else {
                Value v = vrednost;
                // Length is measured on the text form, so a number longer than velicina also goes
                // on as cut text, and the type checks below judge what is left.
                if (velicina > 0 && v.toString().size() > velicina)
                    v = Value(v.toString().left(int(velicina)));
                // A value the type cannot take is refused here, where the
                // caller can still be named, rather than when the command runs.
                if (JeBrojcaniTip(tip) && !jeBinarniTip(tip) && !v.isNumeric() && v.kind() != Value::Kind::Bool)
                    throw kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Type mismatch"));
                // This only tests that the value reads as a date; a date given as text is passed
                // on as that text, not converted.
                if (JeDatumskiTip(tip) && !kaoDatum(v))
                    throw kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Type mismatch"));
                p.value = v;
            }
        }
        // A refused value jumps past this line to the report, so the command keeps just the
        // parameters it already had.
        cmd.append(p);
    } catch (const kovra::Error &e) {
        PrijaviGresku(QStringLiteral("ParamAdd"), e.number(),
                      QStringLiteral("Neispravan parametar prosledjen komandi ") + e.description(), true, true);
    } catch (const std::exception &e) {
        PrijaviGresku(QStringLiteral("ParamAdd"), kovra::ErrNo::InvalidUse,
                      QStringLiteral("Neispravan parametar prosledjen komandi ") + QString::fromLocal8Bit(e.what()), true, true);
    }
}

void ParamObrisiSve(kovra::db::Command &cmd)
{
    try {
        // Deleting from the end keeps the remaining indexes valid; going upwards would skip every
        // second parameter. The signed counter lets the loop end at once when there are none.
        for (int i = int(cmd.parameters().size()) - 1; i >= 0; --i)
            cmd.deleteParameter(i);
    } catch (...) {
    }
}

} // namespace kovra::core
