/*
 * Turns the SQL errors that Qt reports for SQLite, PostgreSQL and ODBC into a DbError whose state
 * and number callers can test without knowing the engine. fromQtError picks the translator. Those
 * for SQLite and PostgreSQL take the first rule that matches, so the order of their tests decides
 * between overlapping ones. For failures a clerk can act on, the description becomes a fixed
 * message and the engine's text moves to engineText. Afterwards failureOf and isFatal classify by
 * state, while failureOfClerkText works back from the message alone, so the wording is compared as
 * well as shown.
 */
#include "Errors.h"
#include "ClerkText.h"
#include "LockWait.h"

#include "Schema.h"

#include <QRegularExpression>
#include <QSqlError>

namespace kovra::db {

namespace {

DbError make(long number, const char *state, long native, const QString &description, const QString &source)
{
    DbError e;
    e.number = number;
    e.sqlState = QString::fromLatin1(state);
    e.nativeError = native;
    // Scrubbed before anything else sees it, so the text that inClerksWords later copies into
    // engineText has been through scrubSecrets too.
    e.description = scrubSecrets(description);
    e.source = source;
    return e;
}

// Joins both texts of a Qt error, the driver's first: "Unable to fetch row" and "database is
// locked" give "Unable to fetch row: database is locked". The driver's part is left out when the
// engine's text already contains it, and stands alone when the engine gave none. Because of that
// prefix, the tests on the result search inside it and do not look only at its start.
QString describe(const QSqlError &err)
{
    QString t = err.databaseText().trimmed();
    if (t.isEmpty())
        t = err.driverText().trimmed();
    else if (!err.driverText().isEmpty() && !t.contains(err.driverText()))
        t = err.driverText().trimmed() + QStringLiteral(": ") + t;
    return t;
}

// The clerk's words for a failure of the engine, saying what to do; the
// engine's own text goes to the error log with it.
QString clerkText(Failure f)
{
    // These texts are also compared whole by failureOfClerkText, and the one for Damaged is cut
    // apart by damagedFileText. It has to go on beginning with "Baza podataka" followed by a
    // space.
    switch (f) {
    case Failure::DiskFull:
        return QStringLiteral("Na disku nema mjesta: izmjena nije upisana, podaci su ostali kakvi su bili. "
                              "Oslobodite prostor na disku na kome je baza podataka (ili javite administratoru) "
                              "pa ponovite radnju.");
    case Failure::ReadOnly:
        return QStringLiteral("Baza podataka se ovdje može samo čitati: izmjena nije upisana. Provjerite prava "
                              "na datoteku baze i njen folder (ili javite administratoru).");
    case Failure::Busy:
        return QStringLiteral("Baza podataka je zauzeta na drugom radnom mjestu: ništa nije promijenjeno. "
                              "Sačekajte da drugo radno mjesto završi posao pa ponovite radnju.");
    case Failure::Damaged:
        return QStringLiteral("Baza podataka je oštećena: izmjena nije upisana. Zatvorite program i otvorite "
                              "bazu ponovo da bi je program provjerio i popravio, ili je vratite iz arhive.");
    case Failure::ConnectionLost:
        return QStringLiteral("Veza sa serverom baze podataka je prekinuta (server je zaustavljen ili mreža nije "
                              "dostupna): izmjena nije upisana. Podaci u prozorima su sačuvani; program se ponovo "
                              "povezuje pri sljedećoj radnji.");
    case Failure::IoError:
        return QStringLiteral("Disk na kome je baza podataka nije mogao da pročita ili upiše podatke: izmjena "
                              "nije upisana. Provjerite disk ili mrežni folder baze (ili javite administratoru) "
                              "pa ponovite radnju.");
    case Failure::Refused:
    case Failure::Other:
        break;
    }
    // An empty text means there is no fixed message for this failure; inClerksWords then leaves
    // the error as it was.
    return {};
}

// The description in the clerk's words, the engine's text kept apart.
DbError inClerksWords(DbError e, Failure f)
{
    const QString t = clerkText(f);
    if (!t.isEmpty()) {
        // Copied before the description is overwritten, or the engine's words would be lost to the
        // error log.
        e.engineText = e.description;
        e.description = t;
    }
    return e;
}

// The column as the program spells it, for the engine's spelling (a server
// folds names to lower case).
QString columnName(const QString &column, const QString &table)
{
    const QString c = SchemaRegistry::global().canonicalColumn(column, table);
    // A column the schema does not know is shown as the engine spelled it.
    return c.isEmpty() ? column : c;
}

// A row the table's own rules refuse (a required column left empty, a value
// another row already holds): said in the clerk's words, naming the column
// and what to do; the engine's text kept for the error log.
DbError constraintInClerksWords(DbError e)
{
    // A reference into e, not a copy: the matching below has to be finished before e.description
    // is replaced at the end.
    const QString &text = e.description;
    QString t;
    // The optional fourth group catches the comma after the first column. "UNIQUE constraint
    // failed: t.a" leaves it empty, while "UNIQUE constraint failed: t.a, t.b" fills it and so
    // marks a key of several columns.
    static const QRegularExpression sqliteRule(
        QStringLiteral("(NOT NULL|UNIQUE) constraint failed: (\\w+)\\.(\\w+)(,)?"));
    // The relation part is optional; without it the second capture is empty and the column is
    // looked up with no table name.
    static const QRegularExpression serverNull(
        QStringLiteral("null value in column \"([^\"]+)\"(?: of relation \"([^\"]+)\")?"));
    // Reads the server's detail text, such as "Key (sifra)=(12) already exists.", into the column
    // "sifra" and the value "12".
    static const QRegularExpression serverKey(QStringLiteral("Key \\(([^)]+)\\)=\\(([^)]*)\\)"));
    const auto prazna = [](const QString &k) {
        return QStringLiteral("Kolona \"%1\" mora biti popunjena: upišite vrijednost u nju.").arg(k);
    };
    const auto zauzeta = [](const QString &k, const QString &v) {
        // SQLite does not report the value, so an empty one selects the wording without it. With a
        // value, both arguments go into a single arg call, so a "%1" inside the clerk's own data
        // is not taken for a placeholder.
        return v.isEmpty() ? QStringLiteral("Ta vrijednost kolone \"%1\" već postoji u drugom redu: upišite drugu.").arg(k)
                           : QStringLiteral("Vrijednost \"%2\" kolone \"%1\" već postoji u drugom redu: upišite drugu.")
                                 .arg(k, v);
    };
    // A value of several columns together (a worker's line of a run).
    const QString istiRed =
        QStringLiteral("Red s istim vrijednostima već postoji u tabeli: promijenite vrijednosti koje ga označavaju.");
    if (const auto m = sqliteRule.match(text); m.hasMatch()) {
        const QString k = columnName(m.captured(3), m.captured(2));
        if (m.captured(1) != QLatin1String("UNIQUE"))
            t = prazna(k);
        else if (m.captured(4).isEmpty())
            t = zauzeta(k, QString());
        else
            t = istiRed;
    } else if (const auto m = serverNull.match(text); m.hasMatch()) {
        t = prazna(columnName(m.captured(1), m.captured(2)));
    } else if (text.contains(QLatin1String("duplicate key value"))) {
        // A key of several columns, as in "Key (a, b)=(1, 2)", has a comma in its first capture
        // and gets the general message. So does a key on an expression such as lower(a), whose
        // inner parenthesis stops the pattern from matching, and a text with no detail at all.
        const auto k = serverKey.match(text);
        t = k.hasMatch() && !k.captured(1).contains(QLatin1Char(','))
                ? zauzeta(columnName(k.captured(1).trimmed(), {}), k.captured(2))
                : istiRed;
    } else {
        // Another rule (a check, a trigger's refusal): its own words stand.
        return e;
    }
    e.engineText = e.description;
    e.description = t;
    return e;
}

// A refusal of a rule of the database: its own text, after the marker, up
// to the end of its line.
bool refusal(const QString &text, QString *own)
{
    // Searched anywhere in the text, since the driver's words may stand before the marker. "Unable
    // to fetch row: KOVRA: Period je zatvoren" followed by a context line gives "Period je
    // zatvoren". Without a marker the output argument stays untouched.
    const int at = int(text.indexOf(QLatin1String(RefusalMarker)));
    if (at < 0)
        return false;
    QString t = text.mid(at + int(qstrlen(RefusalMarker)));
    const int nl = int(t.indexOf(QLatin1Char('\n')));
    if (nl >= 0)
        t.truncate(nl);
    *own = t.trimmed();
    return true;
}

DbError fromSqlite(const QSqlError &err)
{
    const QString text = describe(err);
    const QString low = text.toLower();
    bool ok = false;
    // A code that is missing or not a number counts as 0, which matches none of the codes tested
    // below; the text tests then decide alone.
    const long code = err.nativeErrorCode().toLong(&ok);
    const long native = ok ? code : 0;
    // SQLite keeps the primary code in the low byte of an extended one: 2067 (a unique constraint)
    // is 8 * 256 + 19, so its primary code is 19. The full code is still what the error carries as
    // nativeError.
    const long primary = native & 0xff;
    const QString src = QStringLiteral("SQLite");
    QString own;
    // Has to come first: a trigger's RAISE(ABORT) arrives as a constraint failure, primary code
    // 19, and would otherwise end in the constraint branch with the marker still in its text.
    if (refusal(text, &own)) {
        DbError e = make(AdoErr::ProviderError, SqlState::Refused, native, own, src);
        e.engineText = text;
        return e;
    }
    if (primary == 13 || low.contains(QLatin1String("disk is full")))
        return inClerksWords(make(AdoErr::Fail, SqlState::DiskFull, native, text, src), Failure::DiskFull);
    if (primary == 8 || low.contains(QLatin1String("readonly database")))
        return inClerksWords(make(AdoErr::Fail, SqlState::ReadOnlyDatabase, native, text, src), Failure::ReadOnly);
    if (primary == 10 || low.contains(QLatin1String("disk i/o error")))
        return inClerksWords(make(AdoErr::Fail, SqlState::IoError, native, text, src), Failure::IoError);
    // SQLite reports a missing table under its generic error code 1, so only the text can tell it
    // from other faulty statements.
    if (low.contains(QLatin1String("no such table")) || low.contains(QLatin1String("no such view")))
        return make(AdoErr::NoSuchTable, SqlState::TableMissingEmbedded, native, text, src);
    if (low.contains(QLatin1String("already exists")))
        return make(AdoErr::ProviderError, SqlState::TableExists, native, text, src);
    if (primary == 26 || primary == 11 || low.contains(QLatin1String("file is not a database"))
        || low.contains(QLatin1String("malformed")))
        return inClerksWords(make(AdoErr::Fail, SqlState::Corrupt, native, text, src), Failure::Damaged);
    if (primary == 5 || primary == 6 || low.contains(QLatin1String("database is locked")))
        return inClerksWords(make(AdoErr::Fail, SqlState::Locked, native, text, src), Failure::Busy);
    if (native == 14 || low.contains(QLatin1String("unable to open database")))
        return make(AdoErr::Fail, SqlState::FileNotFound, native, text, src);
    // The state is the same "23000" that the PostgreSQL branch gives, so callers can test for a
    // broken constraint without asking which engine it was.
    if (primary == 19 || low.contains(QLatin1String("constraint failed")))
        return constraintInClerksWords(make(AdoErr::ProviderError, "23000", native, text, src));
    return make(AdoErr::ProviderError, SqlState::General, native, text, src);
}

// The native code of a server opening refused because the login may not
// connect to that database (as the other server's "cannot open database
// under this login"), beside 17, 4060 and 18456; the chooser's message for
// it names the database.
constexpr long NoDatabaseRightNative = 916;

// The server's own words for the failures of a connection attempt, for
// when the driver passes no SQL state.
DbError fromServerOpenText(const QString &text, const QString &src)
{
    // Compared in lower case, from the particular to the general: login, missing database, missing
    // right to connect. A text that fits none of these counts as a server that could not be
    // reached.
    const QString low = text.toLower();
    if (low.contains(QLatin1String("authentication failed")) || low.contains(QLatin1String("no password supplied"))
        || (low.contains(QLatin1String("role")) && low.contains(QLatin1String("does not exist")))
        || low.contains(QLatin1String("pg_hba.conf")) || low.contains(QLatin1String("password is required")))
        return make(AdoErr::AuthFailed, SqlState::LoginFailed, 18456, text, src);
    if (low.contains(QLatin1String("database")) && low.contains(QLatin1String("does not exist")))
        return make(AdoErr::Fail, SqlState::LoginFailed, 4060, text, src);
    // The login may not connect to that database (no CONNECT right).
    if (low.contains(QLatin1String("permission denied for database")) || low.contains(QLatin1String("connect privilege")))
        return make(AdoErr::Fail, SqlState::LoginFailed, NoDatabaseRightNative, text, src);
    return make(AdoErr::Fail, SqlState::ServerUnreachable, 17, text, src);
}

// The server went away after the connection was made: it was stopped or
// restarted, the backend was ended, or the network dropped.
bool lostConnection(const QString &code, const QString &text)
{
    // Class 08 holds the connection exceptions; 08P01 is left out because it reports a protocol
    // violation, not a dropped line.
    if (code == QLatin1String("57P01") || code == QLatin1String("57P02") || code == QLatin1String("57P03")
        || (code.startsWith(QLatin1String("08")) && code != QLatin1String("08P01")))
        return true;
    // When the line drops, the message may come from the client library with no SQL state, so the
    // text is the only sign left.
    const QString low = text.toLower();
    return low.contains(QLatin1String("server closed the connection"))
        || low.contains(QLatin1String("no connection to the server"))
        || low.contains(QLatin1String("terminating connection"))
        || low.contains(QLatin1String("could not receive data from server"))
        || low.contains(QLatin1String("could not send data to server"))
        || low.contains(QLatin1String("connection to server was lost"));
}

DbError fromPostgres(const QSqlError &err, bool opening)
{
    const QString text = describe(err);
    const QString code = err.nativeErrorCode().trimmed().toUpper();
    const QString src = QStringLiteral("PostgreSQL");
    QString own;
    // Both the state and the marker are needed to take the rule's text. An error with this state
    // but no marker falls through to the end, where its code is kept, so failureOf still reports
    // Refused.
    if (code == QLatin1String(SqlState::Refused) && refusal(text, &own)) {
        DbError e = make(AdoErr::ProviderError, SqlState::Refused, 0, own, src);
        e.engineText = text;
        return e;
    }
    // Skipped while opening, where the same codes and texts mean that no connection was ever made;
    // those are sorted out further down as a login failure or an unreachable server.
    if (!opening && lostConnection(code, text))
        return inClerksWords(make(AdoErr::Fail, SqlState::ConnectionLost, 17, text, src), Failure::ConnectionLost);
    // Without a state, the text is read as a connection failure only during opening or when Qt
    // itself calls it a connection error. A statement's error stays general.
    if (code.isEmpty()) {
        if (opening || err.type() == QSqlError::ConnectionError)
            return fromServerOpenText(text, src);
        return make(AdoErr::ProviderError, SqlState::General, 0, text, src);
    }
    if (code == QLatin1String("53100") || code == QLatin1String("53000"))
        return inClerksWords(make(AdoErr::Fail, SqlState::DiskFull, 0, text, src), Failure::DiskFull);
    if (code == QLatin1String("25006"))
        return inClerksWords(make(AdoErr::Fail, SqlState::ReadOnlyDatabase, 0, text, src), Failure::ReadOnly);
    // A statement stopped by its time limit waited on another
    // workstation's lock: the program's statements are short otherwise.
    if (code == QLatin1String("55P03"))
        return inClerksWords(make(AdoErr::Fail, SqlState::Locked, LockSliceNative, text, src), Failure::Busy);
    // (40001: a transaction reading one snapshot met a row another
    // workstation changed after it began: it writes nothing and is
    // repeated, as after a deadlock.)
    if (code == QLatin1String("40P01") || code == QLatin1String("40001")
        || (code == QLatin1String("57014") && text.contains(QLatin1String("statement timeout"))))
        return inClerksWords(make(AdoErr::Fail, SqlState::Locked, 0, text, src), Failure::Busy);
    if (code == QLatin1String("XX001") || code == QLatin1String("XX002"))
        return inClerksWords(make(AdoErr::Fail, SqlState::Corrupt, 0, text, src), Failure::Damaged);
    if (code == QLatin1String("58030"))
        return inClerksWords(make(AdoErr::Fail, SqlState::IoError, 0, text, src), Failure::IoError);
    if (code == QLatin1String("42P01"))
        return make(AdoErr::NoSuchTable, SqlState::TableMissingServer, 208, text, src);
    if (code == QLatin1String("42P07") || code == QLatin1String("42710"))
        return make(AdoErr::ProviderError, SqlState::TableExists, 2714, text, src);
    if (code == QLatin1String("28P01") || code == QLatin1String("28000"))
        return make(AdoErr::AuthFailed, SqlState::LoginFailed, 18456, text, src);
    if (code == QLatin1String("3D000"))
        return make(AdoErr::Fail, SqlState::LoginFailed, 4060, text, src);
    // During opening a refused privilege is taken as the missing right to connect. Later it counts
    // as such only if the text names the database; other refusals go to the next branch.
    if (code == QLatin1String("42501") && (opening || text.contains(QLatin1String("permission denied for database"))))
        return make(AdoErr::Fail, SqlState::LoginFailed, NoDatabaseRightNative, text, src);
    // Anything else the server's privileges refuse this login: said so, with
    // the object the server named, not as a fault of the program (a refused
    // statement: under a savepoint the transaction goes on).
    if (code == QLatin1String("42501")) {
        // The state stays "42501", which failureOf does not list, so the failure is Other and
        // isFatal is false. That is what lets the work go on after a savepoint.
        DbError e = make(AdoErr::Fail, "42501", 0, text, src);
        e.engineText = text;
        e.description = QStringLiteral("Server baze podataka ne dozvoljava tu radnju prijavi kojom se ova radna stanica "
                                       "prijavljuje na server: ništa nije promijenjeno. Radnju obavlja administrator, na "
                                       "radnoj stanici koja se na server prijavljuje prijavom administratora servera.\n(")
                        + text.section(QLatin1Char('\n'), 0, 0).trimmed() + QLatin1Char(')');
        return e;
    }
    // Reached by these codes during opening, since lostConnection has already taken them on a live
    // connection; 08P01 gets here in both cases.
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P03"))
        return make(AdoErr::Fail, SqlState::ServerUnreachable, 17, text, src);
    if (code == QLatin1String("42703"))
        return make(AdoErr::ProviderError, "42S22", 207, text, src);
    if (code.startsWith(QLatin1String("23")))
        return constraintInClerksWords(make(AdoErr::ProviderError, "23000", 0, text, src));
    DbError e = make(AdoErr::ProviderError, "", 0, text, src);
    // The server's own code is kept for whatever has no rule above, so a caller can still test it.
    e.sqlState = code;
    return e;
}

DbError fromOdbc(const QSqlError &err, bool opening)
{
    const QString text = describe(err);
    const QString src = QStringLiteral("ODBC");
    // QODBC passes the native codes (and sometimes SQL states) separated by ';'.
    const QStringList parts = err.nativeErrorCode().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Starts from general values that the codes below refine. With "42S02;208" the first part
    // becomes the state, the second the native code, and the number then changes to NoSuchTable.
    DbError e = make(opening ? AdoErr::Fail : AdoErr::ProviderError, SqlState::General, 0, text, src);
    for (const QString &p : parts) {
        const QString t = p.trimmed();
        bool ok = false;
        const long n = t.toLong(&ok);
        if (ok) {
            // The first native code that is not zero wins, while a later state replaces an earlier
            // one.
            if (!e.nativeError) e.nativeError = n;
        } else if (t.size() == 5) {
            e.sqlState = t.toUpper();
        }
    }
    if (e.sqlState == QLatin1String("42S02"))
        e.number = AdoErr::NoSuchTable;
    // Only an opening that brought no more exact state is called unreachable; a state the driver
    // did pass is kept.
    if (opening && e.sqlState == QLatin1String(SqlState::General))
        e.sqlState = QString::fromLatin1(SqlState::ServerUnreachable);
    return e;
}

} // namespace

QString serverNotAnsweringText()
{
    return QStringLiteral("Server baze podataka se ne javlja (zaustavljen je ili mreža nije dostupna): ništa nije "
                          "upisano. Podaci u prozorima su sačuvani; ponovite radnju kad server ponovo proradi.");
}

QString commitUnknownText()
{
    return QStringLiteral("Veza sa serverom baze podataka je prekinuta dok je server potvrđivao upis: nije poznato "
                          "da li je izmjena upisana. Program će pročitati podatke ponovo kad se server javi; "
                          "provjerite ih prije nego što radnju ponovite.");
}

QString rowChangedText() { return QStringLiteral("Podatke je u međuvremenu promijenio drugi korisnik"); }

// Goes by the state, not by the text of rowChangedText. An error that is not a DbException carries
// no state and gives false.
bool isRowChanged(const kovra::Error &e)
{
    const auto *d = dynamic_cast<const DbException *>(&e);
    return d && d->sqlState() == QLatin1String(RowChangedState);
}

bool isEngineText(const QString &description, const Errors &errors)
{
    for (int i = 0; i < errors.count(); ++i) {
        const DbError &e = errors.item(i);
        // A match counts only where the description was not reworded: engineText is empty or the
        // same. An error put into the clerk's words has different text there and does not match,
        // nor does a description that is not in the list.
        if (e.description == description && (e.engineText.isEmpty() || e.engineText == description))
            return true;
    }
    return false;
}

QString damagedFileText(const QString &file)
{
    const QString t = clerkText(Failure::Damaged);
    const QString baza = QStringLiteral("Baza podataka");
    // Puts the file's name after the first two words: with "baza.db" the text begins "Baza
    // podataka baza.db je oštećena". The remainder brings its own leading space.
    return baza + QLatin1Char(' ') + file + t.mid(baza.size());
}

Failure failureOfClerkText(const QString &description)
{
    if (description.isEmpty())
        return Failure::Other;
    // The damaged file's own words, whichever file they name.
    const QString baza = QStringLiteral("Baza podataka ");
    // Here the prefix has a trailing space, so size() - 1 cuts the message just before " je
    // oštećena". A text with a file name between the two parts matches, and so does the plain
    // message, where prefix and ending share that one space.
    if (description.startsWith(baza) && description.endsWith(clerkText(Failure::Damaged).mid(baza.size() - 1)))
        return Failure::Damaged;
    // These two messages are not among those of clerkText, so they are compared separately. A
    // commit with an unknown outcome counts as a lost connection, as it does in failureOf.
    if (description == serverNotAnsweringText() || description == commitUnknownText())
        return Failure::ConnectionLost;
    for (Failure f : {Failure::DiskFull, Failure::ReadOnly, Failure::Busy, Failure::Damaged, Failure::ConnectionLost,
                      Failure::IoError})
        if (description == clerkText(f))
            return f;
    return Failure::Other;
}

Failure failureOf(const DbError &e)
{
    // Only the state is looked at, so an error built elsewhere is classified the same way if it
    // uses the SqlState constants. States not listed, such as a missing table or a failed login,
    // give Other.
    const QString &s = e.sqlState;
    if (s == QLatin1String(SqlState::DiskFull))
        return Failure::DiskFull;
    if (s == QLatin1String(SqlState::ReadOnlyDatabase))
        return Failure::ReadOnly;
    if (s == QLatin1String(SqlState::Locked))
        return Failure::Busy;
    if (s == QLatin1String(SqlState::Corrupt))
        return Failure::Damaged;
    if (s == QLatin1String(SqlState::ConnectionLost) || s == QLatin1String(SqlState::CommitUnknown))
        return Failure::ConnectionLost;
    if (s == QLatin1String(SqlState::IoError))
        return Failure::IoError;
    if (s == QLatin1String(SqlState::Refused))
        return Failure::Refused;
    return Failure::Other;
}

bool isFatal(const DbError &e)
{
    const Failure f = failureOf(e);
    // Written as an exclusion: a value newly added to Failure counts as fatal until it is named
    // here.
    return f != Failure::Other && f != Failure::Refused;
}

DbError fromQtError(const QSqlError &err, Kind k, bool opening)
{
    switch (k) {
    // The opening flag is not passed on, because the SQLite rules are the same for opening a file
    // and for running a statement.
    case Kind::Embedded: return fromSqlite(err);
    case Kind::Server: return fromPostgres(err, opening);
    case Kind::Odbc: return fromOdbc(err, opening);
    }
    return fromSqlite(err);
}

} // namespace kovra::db
