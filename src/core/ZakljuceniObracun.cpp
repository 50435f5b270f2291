#include "ZakljuceniObracun.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"

#include <QUuid>

namespace kovra::core {

namespace {

const QString Dozvola = QStringLiteral("IzmenaZakljucenog");

struct Cuvana {
    const char *tabela;
    const char *kljuc;      // the column naming the run
    const char *izmjena;    // the columns whose update is refused; empty: any
    bool brisanje;          // a delete is refused too
};

// The lines, the imported hours and the instalments: what a window that
// still shows the run open adds, changes or deletes. A new row of a closed
// run is refused as well: every row of a run is written while it is open
// (its fill, the hours import, the loan pass). An instalment's archive flag
// may change with a closed run (the loan is archived), and a deleted loan
// takes its instalments with it.
const Cuvana cuvane[] = {
    {"Obracun", "Broj", "", true},
    {"Sati", "Broj", "", true},
    {"Rate", "Obracun", "Kredit, Rata, Mesec, Iznos, Ostatak, Obracun", false},
};

// The trigger that refuses a new row, apart from the one of changes: a
// database guarded before new rows were gets it added by name.
QString imeUnosa(const QString &tabela, bool server)
{
    return server ? tabela.toLower() + QStringLiteral("_zakljucen_unos") : tabela + QStringLiteral("_ZakljucenUnos");
}

QString porukaSaOznakom()
{
    return QLatin1String(kovra::db::RefusalMarker) + ObracunZakljucenDrugde;
}

QString navod(const QString &t) { return QLatin1Char('\'') + QString(t).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

QString dogadjaji(const Cuvana &t, const QString &ili);

void sqlite(kovra::db::Connection &c, const Cuvana &t)
{
    const QString tabela = QString::fromLatin1(t.tabela), kljuc = QString::fromLatin1(t.kljuc);
    const QString bezDozvole = QStringLiteral("NOT EXISTS (SELECT 1 FROM %1)").arg(Dozvola);
    // Each run's header looked up by its key alone: a list of the row's
    // runs ("Broj IN (OLD.Broj, NEW.Broj)") is built into a table of its
    // own on every row the trigger fires for, a third of the guard's cost
    // on a run's fill.
    const QString zakljucen = QStringLiteral("EXISTS (SELECT 1 FROM Obracun0 WHERE Zakljucen <> 0 AND Broj = %1)");
    const QString telo = QStringLiteral(" BEGIN SELECT RAISE(ABORT, %1); END").arg(navod(porukaSaOznakom()));
    auto napravi = [&](const QString &ime, const QString &dogadjaj, const QString &redovi) {
        c.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(ime));
        c.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4 AND %5").arg(ime, dogadjaj, tabela, bezDozvole, redovi)
                  + telo);
    };
    const QString stari = zakljucen.arg(QStringLiteral("OLD.") + kljuc), novi = zakljucen.arg(QStringLiteral("NEW.") + kljuc);
    Cuvana izmjena = t;
    izmjena.brisanje = false;   // SQLite: one event a trigger
    napravi(tabela + QStringLiteral("_ZakljucenIzmjena"), dogadjaji(izmjena, {}),
            QStringLiteral("(%1 OR %2)").arg(stari, novi));
    if (t.brisanje)
        napravi(tabela + QStringLiteral("_ZakljucenBrisanje"), QStringLiteral("DELETE"), stari);
    napravi(imeUnosa(tabela, false), QStringLiteral("INSERT"), novi);
}

// The events of a guarded table's trigger, without the words the SQL texts
// of the program are searched by.
QString dogadjaji(const Cuvana &t, const QString &ili)
{
    QString e = QStringLiteral("UPDATE");
    if (qstrlen(t.izmjena))
        e += QStringLiteral(" OF ") + QLatin1String(t.izmjena);
    if (t.brisanje)
        e += ili + QStringLiteral("DELETE");
    return e;
}

// The trigger of that name, and whether it fires once a statement.
enum class Okidac { Nema, PoRedu, PoIzjavi };

Okidac okidac(kovra::db::Connection &c, const QString &ime)
{
    auto rs = c.query(QStringLiteral("SELECT action_orientation FROM information_schema.triggers "
                                     "WHERE event_object_schema = current_schema() AND trigger_name = ?"),
                      {ime});
    if (rs->eof())
        return Okidac::Nema;
    return rs->value(0).toString().compare(QLatin1String("STATEMENT"), Qt::CaseInsensitive) == 0 ? Okidac::PoIzjavi
                                                                                                   : Okidac::PoRedu;
}

// A table guarded whatever the columns is checked once a statement, over
// the rows the statement wrote: a check per row cost the run's fill and its
// recalculation several times their own work (every row turned into JSON to
// find its run). A guard naming columns stays per row, as the server keeps
// the rows of a statement only for triggers without a column list.
bool poIzjavi(const Cuvana &t) { return qstrlen(t.izmjena) == 0; }

QString imeBrisanja(const QString &tabela) { return tabela.toLower() + QStringLiteral("_zakljucen_brisanje"); }

void postgres(kovra::db::Connection &c, const Cuvana &t)
{
    const QString tabela = QString::fromLatin1(t.tabela);
    const QString ime = tabela.toLower() + QStringLiteral("_zakljucen");
    const QString kljuc = navod(QString::fromLatin1(t.kljuc).toLower());
    if (!poIzjavi(t)) {
        const QString redom = QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION kovra_zakljucen_obracun(%4)");
        if (okidac(c, ime) == Okidac::Nema)
            c.execute(redom.arg(ime, dogadjaji(t, QStringLiteral(" OR ")), tabela, kljuc));
        if (okidac(c, imeUnosa(tabela, true)) == Okidac::Nema)
            c.execute(redom.arg(imeUnosa(tabela, true), QStringLiteral("INSERT"), tabela, kljuc));
        return;
    }
    // One event a trigger: the server gives a statement's rows only so.
    struct Dio { QString ime, dogadjaj, redovi; };
    QList<Dio> dijelovi{{ime, QStringLiteral("UPDATE"), QStringLiteral("OLD TABLE kovra_stari NEW TABLE kovra_novi")},
                        {imeUnosa(tabela, true), QStringLiteral("INSERT"), QStringLiteral("NEW TABLE kovra_novi")}};
    if (t.brisanje)
        dijelovi.append({imeBrisanja(tabela), QStringLiteral("DELETE"), QStringLiteral("OLD TABLE kovra_stari")});
    for (const Dio &d : dijelovi) {
        const Okidac ima = okidac(c, d.ime);
        if (ima == Okidac::PoIzjavi)
            continue;
        if (ima == Okidac::PoRedu)   // the guard of a row at a time, made before
            c.execute(QStringLiteral("DROP TRIGGER %1 ON %2").arg(d.ime, tabela));
        c.execute(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT "
                                 "EXECUTE FUNCTION kovra_zakljucen_izjava(%5)")
                      .arg(d.ime, d.dogadjaj, tabela, d.redovi, kljuc));
    }
}

void funkcijaPostgres(kovra::db::Connection &c)
{
    // One function for every guarded table; the column naming the run is
    // the trigger's argument, read from the row by its name. The run's
    // header is read under a share lock, kept to the writer's commit: a
    // close holds the header for update, so a write either waits for it and
    // then sees the run closed, or the close waits for the write and reads
    // the lines with it (the close reads them in several statements).
    c.execute(QStringLiteral(
                  "CREATE OR REPLACE FUNCTION kovra_zakljucen_obracun() RETURNS trigger LANGUAGE plpgsql AS $f$\n"
                  "DECLARE novi bigint; stari bigint; zatvoren boolean;\n"
                  "BEGIN\n"
                  "  IF EXISTS (SELECT 1 FROM %1) THEN\n"
                  "    IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;\n"
                  "    RETURN NEW;\n"
                  "  END IF;\n"
                  "  IF TG_OP <> 'DELETE' THEN novi := (to_jsonb(NEW) ->> TG_ARGV[0])::bigint; END IF;\n"
                  "  IF TG_OP <> 'INSERT' THEN stari := (to_jsonb(OLD) ->> TG_ARGV[0])::bigint; END IF;\n"
                  "  SELECT COALESCE(bool_or(h.Zakljucen <> 0), false) INTO zatvoren FROM (SELECT Zakljucen FROM Obracun0 "
                  "WHERE Broj = novi OR Broj = stari FOR SHARE) h;\n"
                  "  IF zatvoren THEN\n"
                  "    RAISE EXCEPTION USING ERRCODE = 'KZ001', MESSAGE = %2;\n"
                  "  END IF;\n"
                  "  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;\n"
                  "  RETURN NEW;\n"
                  "END\n"
                  "$f$")
                  .arg(Dozvola, navod(porukaSaOznakom())));
    // The same check once a statement, over the rows it wrote (a statement
    // that wrote no row of a closed run passes). The share lock on the
    // header is what makes a write wait for a close holding it: a line
    // inserted into a run's lines also waits by the lines' foreign key to the
    // header (the server takes a key-share lock for it), but the hours and
    // the instalments have no such key, and a database whose lines lost it
    // would have nothing else. The runs' numbers are taken apart first
    // (DISTINCT): read straight from the statement's rows in a locking
    // query, every row of them, all its columns, was copied whole for the
    // lock's recheck, four times the cost of the key check over the same
    // rows.
    c.execute(QStringLiteral(
                  "CREATE OR REPLACE FUNCTION kovra_zakljucen_izjava() RETURNS trigger LANGUAGE plpgsql AS $f$\n"
                  "DECLARE zatvoren boolean := false;\n"
                  "BEGIN\n"
                  "  IF EXISTS (SELECT 1 FROM %1) THEN RETURN NULL; END IF;\n"
                  "  IF TG_OP <> 'DELETE' THEN\n"
                  "    EXECUTE pg_catalog.format(CAST('SELECT COALESCE(bool_or(h.Zakljucen <> 0), false) FROM (SELECT Zakljucen "
                  "FROM Obracun0 WHERE Broj IN (SELECT DISTINCT n.%I FROM kovra_novi n) FOR SHARE) h' AS text), TG_ARGV[0]) INTO zatvoren;\n"
                  "  END IF;\n"
                  "  IF NOT zatvoren AND TG_OP <> 'INSERT' THEN\n"
                  "    EXECUTE pg_catalog.format(CAST('SELECT COALESCE(bool_or(h.Zakljucen <> 0), false) FROM (SELECT Zakljucen "
                  "FROM Obracun0 WHERE Broj IN (SELECT DISTINCT s.%I FROM kovra_stari s) FOR SHARE) h' AS text), TG_ARGV[0]) INTO zatvoren;\n"
                  "  END IF;\n"
                  "  IF zatvoren THEN\n"
                  "    RAISE EXCEPTION USING ERRCODE = 'KZ001', MESSAGE = %2;\n"
                  "  END IF;\n"
                  "  RETURN NULL;\n"
                  "END\n"
                  "$f$")
                  .arg(Dozvola, navod(porukaSaOznakom())));
}

} // namespace

void zastitiZakljuceneObracune(kovra::db::Connection &conn)
{
    kovra::db::Catalog cat(conn);
    // Every table asked about in one catalog read: each open comes here.
    const QStringList postoje = cat.tables();
    const auto ima = [&](const QString &t) { return postoje.contains(t, Qt::CaseInsensitive); };
    if (!ima(QStringLiteral("Obracun0")))
        return;
    QList<const Cuvana *> tabele;
    QStringList imena;   // the triggers every guarded table has
    QStringList izjavom; // of those, on the server, the ones checked once a statement
    const bool server = conn.kind() == kovra::db::Kind::Server;
    for (const Cuvana &t : cuvane) {
        const QString tabela = QString::fromLatin1(t.tabela);
        if (!ima(tabela))
            continue;
        tabele << &t;
        if (server) {
            QStringList svoja{navod(imeUnosa(tabela, true)), navod(tabela.toLower() + QStringLiteral("_zakljucen"))};
            if (poIzjavi(t) && t.brisanje)
                svoja << navod(imeBrisanja(tabela));
            imena << svoja;
            if (poIzjavi(t))
                izjavom << svoja;
        } else {
            imena << navod(imeUnosa(tabela, false)) << navod(tabela + QStringLiteral("_ZakljucenIzmjena"));
            if (t.brisanje)
                imena << navod(tabela + QStringLiteral("_ZakljucenBrisanje"));
        }
    }
    // Only probed when every guard is in place: an opening takes no write lock for it.
    // On the server a guard made a row at a time before counts as missing.
    // On an embedded file a guard that listed the row's runs counts as
    // missing (made again as a new database has it).
    QString upit = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (%1) "
                                  "AND sql NOT LIKE '%IN (OLD.%' AND sql NOT LIKE '%IN (NEW.%'")
                       .arg(imena.join(QStringLiteral(", ")));
    if (server) {
        QStringList redom = imena;
        for (const QString &i : std::as_const(izjavom))
            redom.removeAll(i);
        auto lista = [](const QStringList &l) { return l.isEmpty() ? QStringLiteral("''") : l.join(QStringLiteral(", ")); };
        // The triggers as information_schema.triggers lists them (of the
        // schema's tables the user may change, on an insert, update or
        // delete), read from the catalog itself: the standard view's plan
        // costs several milliseconds of every opening, the catalog's one.
        // Bit 1 of tgtype: once a row.
        upit = QStringLiteral("SELECT COUNT(DISTINCT t.tgname) FROM pg_catalog.pg_trigger t "
                              "JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid "
                              "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                              "WHERE n.nspname = pg_catalog.current_schema() AND NOT t.tgisinternal "
                              "AND (t.tgtype & 28) <> 0 "
                              "AND (pg_catalog.pg_has_role(c.relowner, 'USAGE') "
                              "OR pg_catalog.has_table_privilege(c.oid, 'INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER') "
                              "OR pg_catalog.has_any_column_privilege(c.oid, 'INSERT, UPDATE, REFERENCES')) "
                              "AND ((t.tgname IN (%1) AND (t.tgtype & 1) = 1) OR (t.tgname IN (%2) AND (t.tgtype & 1) = 0))")
                   .arg(lista(redom), lista(izjavom));
        // And the guard's functions as they are now: one made before the
        // header's share lock, or a statement's guard made before it took
        // the runs' numbers apart, is made again.
        upit = QStringLiteral("SELECT (%1) + (SELECT COUNT(*) FROM pg_catalog.pg_proc p "
                              "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                              "WHERE n.nspname = pg_catalog.current_schema() "
                              "AND p.proname IN ('kovra_zakljucen_obracun', 'kovra_zakljucen_izjava') "
                              "AND p.prosrc LIKE '%FOR SHARE%' "
                              "AND (p.proname = 'kovra_zakljucen_obracun' OR p.prosrc LIKE '%SELECT DISTINCT%'))")
                   .arg(upit);
    }
    const int nadjeno = imena.isEmpty() ? 0 : int(conn.scalar(upit).toInt());
    const int treba = int(imena.size()) + (server ? 2 : 0);
    if (nadjeno >= treba && ima(Dozvola))
        return;
    kovra::db::inTransaction(conn, [&] {
        if (!cat.hasTable(Dozvola))
            conn.execute(QStringLiteral("CREATE TABLE %1 (Oznaka VARCHAR(40) NOT NULL PRIMARY KEY)").arg(Dozvola));
        if (server)
            funkcijaPostgres(conn);
        for (const Cuvana *t : tabele) {
            if (server)
                postgres(conn, *t);
            else
                sqlite(conn, *t);
        }
    });
    conn.forgetPrepared();
}

void uzDozvoluZaZakljucene(kovra::db::Connection &conn, const std::function<void()> &fn)
{
    // A database without the permit table has no guard either.
    if (!kovra::db::Catalog(conn).hasTable(Dozvola)) {
        kovra::db::inTransaction(conn, fn);
        return;
    }
    const QString oznaka = QUuid::createUuid().toString(QUuid::WithoutBraces);
    kovra::db::inTransaction(conn, [&] {
        conn.execute(QStringLiteral("INSERT INTO %1 (Oznaka) VALUES (?)").arg(Dozvola), {oznaka});
        fn();
        conn.execute(QStringLiteral("DELETE FROM %1 WHERE Oznaka = ?").arg(Dozvola), {oznaka});
    });
}

void odbijAkoJeZakljucen(kovra::db::Connection &conn, qint32 broj)
{
    if (conn.transactionLevel() == 0)
        throw kovra::Error(kovra::ErrNo::DatabaseError,
                           QStringLiteral("Provjera zaključenog obračuna mora biti u transakciji upisa."));
    const QString upit = conn.kind() == kovra::db::Kind::Server
                             ? QStringLiteral("SELECT Zakljucen FROM Obracun0 WHERE Broj = ? FOR SHARE")
                             : QStringLiteral("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?");
    const kovra::Value z = conn.scalar(upit, {broj});
    if (z.isNullOrEmpty() || !z.toBool())
        return;
    kovra::db::DbError e;
    e.number = kovra::db::AdoErr::ProviderError;
    e.sqlState = QString::fromLatin1(kovra::db::SqlState::Refused);
    e.description = ObracunZakljucenDrugde;
    throw kovra::db::DbException(e);
}

} // namespace kovra::core
