#include "StatementKey.h"

#include "Connection.h"
#include "Recordset.h"
#include "Sql.h"
#include "Transaction.h"

namespace kovra::db {

namespace {

struct Imena {
    QString tabela, kolona, glavna, kljuc;   // as the statements name them
    QString t, c, g, k;                      // as the server's messages name them
    QString osnova;                          // of the functions and triggers
    QString ogranicenje;                     // the name the server gives such a key
};

Imena imena(const TableDef &t, const ForeignKey &fk)
{
    Imena i;
    i.tabela = sql::name(t.name);
    i.kolona = sql::name(fk.columns.first());
    i.glavna = sql::name(fk.refTable);
    i.kljuc = sql::name(fk.refColumns.first());
    i.t = t.name.toLower();
    i.c = fk.columns.first().toLower();
    i.g = fk.refTable.toLower();
    i.k = fk.refColumns.first().toLower();
    i.osnova = i.t + QLatin1Char('_') + i.c + QStringLiteral("_kljuc");
    i.ogranicenje = i.t + QLatin1Char('_') + i.c + QStringLiteral("_fkey");
    return i;
}

QString popuni(QString s, const Imena &i)
{
    s.replace(QStringLiteral("{T}"), i.tabela);
    s.replace(QStringLiteral("{C}"), i.kolona);
    s.replace(QStringLiteral("{P}"), i.glavna);
    s.replace(QStringLiteral("{R}"), i.kljuc);
    s.replace(QStringLiteral("{t}"), i.t);
    s.replace(QStringLiteral("{c}"), i.c);
    s.replace(QStringLiteral("{p}"), i.g);
    s.replace(QStringLiteral("{r}"), i.k);
    s.replace(QStringLiteral("{f}"), i.osnova);
    s.replace(QStringLiteral("{k}"), i.ogranicenje);
    s.replace(QStringLiteral("{path}"), QLatin1String(ServerSchemas));
    return s;
}

// Run as their owner (the key's checks and cascades run as the tables'
// owner too), searching the program's schemas, a session's temporary
// tables last (they cannot stand in for a table the check reads).
QString funkcija(const QString &ime, const QString &tijelo)
{
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                          "SET search_path = {path}, pg_temp AS $f$\n%2\n$f$")
        .arg(ime, tijelo);
}

const char *const NemaGlavnog =
    "RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation', "
    "MESSAGE = 'insert or update on table \"{t}\" violates foreign key constraint \"{k}\"', "
    "DETAIL = 'Key ({c})=(' || %1 || ') is not present in table \"{p}\".', TABLE = '{t}', CONSTRAINT = '{k}';";

// A referred key gone (deleted or changed) that referring rows still name:
// refused unless another referred row holds it now. The referring rows are
// locked as the key's check locks them.
const char *const JosSeNavodi =
    "  IF EXISTS (SELECT 1 FROM {P} g WHERE g.{R} = OLD.{R}) THEN RETURN NULL; END IF;\n"
    "  PERFORM 1 FROM {T} s WHERE s.{C} = OLD.{R} LIMIT 1 FOR KEY SHARE OF s;\n"
    "  IF FOUND THEN\n"
    "    RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation', "
    "MESSAGE = 'update or delete on table \"{p}\" violates foreign key constraint \"{k}\" on table \"{t}\"', "
    "DETAIL = 'Key ({r})=(' || CAST(OLD.{R} AS text) || ') is still referenced from table \"{t}\".', "
    "TABLE = '{t}', CONSTRAINT = '{k}';\n"
    "  END IF;\n";

// The referred table's triggers do nothing once the referring table is
// dropped (a constraint goes with it).
const char *const BezTabele = "  IF to_regclass('{t}') IS NULL THEN RETURN NULL; END IF;\n";

} // namespace

bool keptByTriggers(const ForeignKey &fk, Kind k)
{
    return fk.checkedPerStatement && k == Kind::Server && fk.columns.size() == 1 && fk.refColumns.size() == 1;
}

QStringList statementKeyTriggers(const TableDef &t, const ForeignKey &fk)
{
    const Imena i = imena(t, fk);
    QStringList out;
    for (const char *s : {"_unos", "_izmjena", "_brisanje", "_promjena", "_praznjenje"})
        out << i.osnova + QLatin1String(s);
    return out;
}

QStringList statementKeySql(const TableDef &t, const ForeignKey &fk)
{
    const Imena i = imena(t, fk);
    QStringList out;
    // New rows: every key they name, once, locked; the first one missing refuses.
    out << funkcija(QStringLiteral("{f}_unos"),
                    QStringLiteral("DECLARE nema text;\n"
                                   "BEGIN\n"
                                   "  SELECT CAST(n.k AS text) INTO nema FROM (SELECT DISTINCT s.{C} AS k FROM kovra_novi s "
                                   "WHERE s.{C} IS NOT NULL) n LEFT JOIN LATERAL (SELECT 1 AS ima FROM {P} g "
                                   "WHERE g.{R} = n.k FOR KEY SHARE OF g) z ON true WHERE z.ima IS NULL LIMIT 1;\n"
                                   "  IF FOUND THEN\n    ")
                        + QString::fromLatin1(NemaGlavnog).arg(QStringLiteral("nema"))
                        + QStringLiteral("\n  END IF;\n  RETURN NULL;\nEND"));
    // A row whose key changed (the trigger's condition): the same check, for it.
    out << funkcija(QStringLiteral("{f}_izmjena"),
                    QStringLiteral("BEGIN\n"
                                   "  PERFORM 1 FROM {P} g WHERE g.{R} = NEW.{C} FOR KEY SHARE OF g;\n"
                                   "  IF NOT FOUND THEN\n    ")
                        + QString::fromLatin1(NemaGlavnog).arg(QStringLiteral("CAST(NEW.{C} AS text)"))
                        + QStringLiteral("\n  END IF;\n  RETURN NULL;\nEND"));
    out << funkcija(QStringLiteral("{f}_brisanje"),
                    QStringLiteral("BEGIN\n") + QLatin1String(BezTabele)
                        + (fk.cascadeDelete ? QStringLiteral("  DELETE FROM {T} WHERE {C} = OLD.{R};\n")
                                            : QString::fromLatin1(JosSeNavodi))
                        + QStringLiteral("  RETURN NULL;\nEND"));
    out << funkcija(QStringLiteral("{f}_promjena"),
                    QStringLiteral("BEGIN\n") + QLatin1String(BezTabele)
                        + (fk.cascadeUpdate ? QStringLiteral("  UPDATE {T} SET {C} = NEW.{R} WHERE {C} = OLD.{R};\n")
                                            : QString::fromLatin1(JosSeNavodi))
                        + QStringLiteral("  RETURN NULL;\nEND"));
    out << funkcija(QStringLiteral("{f}_praznjenje"),
                    QStringLiteral("BEGIN\n") + QLatin1String(BezTabele)
                        + QStringLiteral("  IF EXISTS (SELECT 1 FROM {T}) THEN\n"
                                         "    RAISE EXCEPTION USING ERRCODE = 'feature_not_supported', "
                                         "MESSAGE = 'cannot truncate a table referenced in a foreign key constraint', "
                                         "DETAIL = 'Table \"{t}\" references \"{p}\".', "
                                         "HINT = 'Truncate table \"{t}\" at the same time, or use TRUNCATE ... CASCADE.';\n"
                                         "  END IF;\n  RETURN NULL;\nEND"));
    // The triggers; a row trigger's condition is weighed as the row is
    // written, so an update that leaves the key alone costs nothing.
    const struct { const char *ime, *tabela, *kada; } okidaci[] = {
        {"_unos", "{T}", "AFTER INSERT ON {T} REFERENCING NEW TABLE kovra_novi FOR EACH STATEMENT"},
        {"_izmjena", "{T}",
         "AFTER UPDATE OF {C} ON {T} FOR EACH ROW WHEN (NEW.{C} IS NOT NULL AND NEW.{C} IS DISTINCT FROM OLD.{C})"},
        {"_brisanje", "{P}", "AFTER DELETE ON {P} FOR EACH ROW WHEN (OLD.{R} IS NOT NULL)"},
        {"_promjena", "{P}",
         "AFTER UPDATE OF {R} ON {P} FOR EACH ROW WHEN (OLD.{R} IS NOT NULL AND OLD.{R} IS DISTINCT FROM NEW.{R})"},
        {"_praznjenje", "{P}", "AFTER TRUNCATE ON {P} FOR EACH STATEMENT"},
    };
    for (const auto &o : okidaci) {
        const QString ime = QStringLiteral("{f}") + QLatin1String(o.ime);
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(ime, QLatin1String(o.tabela));
        out << QStringLiteral("CREATE TRIGGER %1 %2 EXECUTE FUNCTION %1()").arg(ime, QLatin1String(o.kada));
    }
    for (QString &s : out)
        s = popuni(s, i);
    return out;
}

bool keysPerStatement(Connection &conn, const TableDef &t)
{
    if (conn.kind() != Kind::Server)
        return false;
    auto navod = [](const QString &s) {
        return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    };
    QStringList okidaci, glavne{navod(t.name.toLower())};
    for (const ForeignKey &fk : t.foreignKeys) {
        if (!keptByTriggers(fk, conn.kind()))
            continue;
        for (const QString &o : statementKeyTriggers(t, fk))
            okidaci << navod(o);
        glavne << navod(fk.refTable.toLower());
    }
    if (okidaci.isEmpty())
        return false;
    // One read on every opening: the constraints of those keys still there,
    // how many of the triggers are, and whether this login may change them
    // (the table's owner, with triggers allowed on it and the referred
    // tables): one that may not leaves the constraints without trying. A
    // table that is missing reads as one that may not be changed.
    auto rs = conn.query(
        QStringLiteral("SELECT (SELECT string_agg(c.conname, chr(10)) FROM pg_catalog.pg_constraint c "
                       "WHERE c.contype = 'f' AND c.conrelid = to_regclass(%1) AND c.confrelid IN (SELECT to_regclass(x) "
                       "FROM unnest(ARRAY[%2]) x)), (SELECT COUNT(*) FROM pg_catalog.pg_trigger t WHERE NOT t.tgisinternal "
                       "AND t.tgname IN (%3) AND t.tgrelid IN (SELECT to_regclass(x) FROM unnest(ARRAY[%1, %2]) x)), "
                       "(SELECT pg_catalog.pg_has_role(c.relowner, 'USAGE') FROM pg_catalog.pg_class c WHERE c.oid = "
                       "to_regclass(%1)) AND (SELECT bool_and(pg_catalog.has_table_privilege(to_regclass(x), 'TRIGGER')) "
                       "FROM unnest(ARRAY[%1, %2]) x)")
            .arg(glavne.first(), glavne.mid(1).join(QStringLiteral(", ")), okidaci.join(QStringLiteral(", "))));
    const QStringList ogranicenja = rs->value(0).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if ((ogranicenja.isEmpty() && rs->value(1).toInt() == okidaci.size()) || !rs->value(2).toBool())
        return false;
    rs.reset();
    return tryInTransaction(conn, [&] {
        for (const QString &o : ogranicenja)
            conn.execute(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT \"%2\"")
                             .arg(sql::name(t.name), QString(o).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
        for (const ForeignKey &fk : t.foreignKeys)
            if (keptByTriggers(fk, conn.kind()))
                for (const QString &s : statementKeySql(t, fk))
                    conn.execute(s);
    });
}

} // namespace kovra::db
