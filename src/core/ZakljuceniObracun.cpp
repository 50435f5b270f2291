#include "ZakljuceniObracun.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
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
    const QString zakljucen = QStringLiteral("EXISTS (SELECT 1 FROM Obracun0 WHERE Zakljucen <> 0 AND Broj IN (%1))");
    const QString telo = QStringLiteral(" BEGIN SELECT RAISE(ABORT, %1); END").arg(navod(porukaSaOznakom()));
    auto napravi = [&](const QString &ime, const QString &dogadjaj, const QString &redovi) {
        c.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 BEFORE %2 ON %3 WHEN %4 AND %5")
                      .arg(ime, dogadjaj, tabela, bezDozvole, zakljucen.arg(redovi))
                  + telo);
    };
    Cuvana izmjena = t;
    izmjena.brisanje = false;   // SQLite: one event a trigger
    napravi(tabela + QStringLiteral("_ZakljucenIzmjena"), dogadjaji(izmjena, {}),
            QStringLiteral("OLD.%1, NEW.%1").arg(kljuc));
    if (t.brisanje)
        napravi(tabela + QStringLiteral("_ZakljucenBrisanje"), QStringLiteral("DELETE"), QStringLiteral("OLD.") + kljuc);
    napravi(imeUnosa(tabela, false), QStringLiteral("INSERT"), QStringLiteral("NEW.") + kljuc);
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

bool imaOkidac(kovra::db::Connection &c, const QString &ime)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.triggers "
                                   "WHERE event_object_schema = current_schema() AND trigger_name = ?"),
                    {ime})
               .toInt()
           > 0;
}

void postgres(kovra::db::Connection &c, const Cuvana &t)
{
    const QString tabela = QString::fromLatin1(t.tabela);
    const QString ime = tabela.toLower() + QStringLiteral("_zakljucen");
    const QString kljuc = navod(QString::fromLatin1(t.kljuc).toLower());
    const QString okidac = QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION kovra_zakljucen_obracun(%4)");
    if (!imaOkidac(c, ime))
        c.execute(okidac.arg(ime, dogadjaji(t, QStringLiteral(" OR ")), tabela, kljuc));
    if (!imaOkidac(c, imeUnosa(tabela, true)))
        c.execute(okidac.arg(imeUnosa(tabela, true), QStringLiteral("INSERT"), tabela, kljuc));
}

void funkcijaPostgres(kovra::db::Connection &c)
{
    // One function for every guarded table; the column naming the run is
    // the trigger's argument, read from the row by its name.
    c.execute(QStringLiteral(
                  "CREATE OR REPLACE FUNCTION kovra_zakljucen_obracun() RETURNS trigger LANGUAGE plpgsql AS $f$\n"
                  "DECLARE novi bigint; stari bigint;\n"
                  "BEGIN\n"
                  "  IF EXISTS (SELECT 1 FROM %1) THEN\n"
                  "    IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;\n"
                  "    RETURN NEW;\n"
                  "  END IF;\n"
                  "  IF TG_OP <> 'DELETE' THEN novi := (to_jsonb(NEW) ->> TG_ARGV[0])::bigint; END IF;\n"
                  "  IF TG_OP <> 'INSERT' THEN stari := (to_jsonb(OLD) ->> TG_ARGV[0])::bigint; END IF;\n"
                  "  IF EXISTS (SELECT 1 FROM Obracun0 h WHERE h.Zakljucen <> 0 AND (h.Broj = novi OR h.Broj = stari)) THEN\n"
                  "    RAISE EXCEPTION USING ERRCODE = 'KZ001', MESSAGE = %2;\n"
                  "  END IF;\n"
                  "  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;\n"
                  "  RETURN NEW;\n"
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
    const bool server = conn.kind() == kovra::db::Kind::Server;
    for (const Cuvana &t : cuvane) {
        const QString tabela = QString::fromLatin1(t.tabela);
        if (!ima(tabela))
            continue;
        tabele << &t;
        imena << navod(imeUnosa(tabela, server));
        if (server) {
            imena << navod(tabela.toLower() + QStringLiteral("_zakljucen"));
        } else {
            imena << navod(tabela + QStringLiteral("_ZakljucenIzmjena"));
            if (t.brisanje)
                imena << navod(tabela + QStringLiteral("_ZakljucenBrisanje"));
        }
    }
    // Only probed when every guard is in place: an opening takes no write lock for it.
    const QString upit = server ? QStringLiteral("SELECT COUNT(DISTINCT trigger_name) FROM information_schema.triggers "
                                                 "WHERE event_object_schema = current_schema() AND trigger_name IN (%1)")
                                : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (%1)");
    const int nadjeno = imena.isEmpty() ? 0 : int(conn.scalar(upit.arg(imena.join(QStringLiteral(", ")))).toInt());
    const int treba = int(imena.size());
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

} // namespace kovra::core
