#include "ErrorReport.h"

#include "CoreState.h"
#include "Dialogs.h"
#include "ZakljuceniObracun.h"
#include "platform/db/ClerkText.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <QFileInfo>
#include <QLocale>
#include <exception>

namespace kovra::core {

namespace {

const QString NL = QStringLiteral("\n");

// "General date": the short date and the long time of the regional settings
// (without a time-zone name, which the long time of some locales carries).
QString opstiDatum(const QDateTime &dt)
{
    const QLocale loc = QLocale::system();
    QString tf = loc.timeFormat(QLocale::LongFormat);
    tf.remove(QLatin1Char('t'));
    tf = tf.trimmed();
    return loc.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') + loc.toString(dt.time(), tf);
}

QString scrub(const QString &s) { return kovra::db::scrubSecrets(s); }

} // namespace

QString kontaktLinija()
{
    QString line = QStringLiteral("Molimo Vas da prijavite gresku administratoru programa Kovra (README: dnevnik grešaka Greske.log)");
    const QString tel = state().TelefonPodrske.trimmed();
    if (!tel.isEmpty())
        line += QLatin1Char(' ') + tel;
    return line;
}

QString fajlGresaka()
{
    // The log holds what went wrong with the payroll data (names of tables,
    // workers' codes, amounts), so it lives with the data, private like the
    // databases, not beside a program that may be shared or read-only.
    const CoreState &s = state();
    const QString folder = s.PutanjaPodataka.trimmed().isEmpty() ? kovra::paths::root()
                                                                  : kovra::paths::mapPath(s.PutanjaPodataka);
    return QDir(folder).filePath(s.MreznaInstalacija ? QStringLiteral("GreskeNet.log") : QStringLiteral("Greske.log"));
}

QString uputNaDnevnik()
{
    return QStringLiteral("Detalji su upisani u dnevnik grešaka: %1").arg(QDir::toNativeSeparators(fajlGresaka()));
}

QString tekstIzvestaja(const QString &procedura, long broj, const QString &opis,
                       const kovra::db::Errors *greskeBaze, bool saKonekcijom)
{
    QString dbPart;
    if (saKonekcijom) {
        dbPart = NL + QStringLiteral(" Status baze: ");
        if (greskeBaze) {
            for (int i = 0; i < greskeBaze->count(); ++i) {
                const kovra::db::DbError &e = greskeBaze->item(i);
                dbPart += QStringLiteral("SqlStat: ") + e.sqlState + QStringLiteral("Opis: ") + e.description + NL;
            }
        }
    }
    const QString main = QStringLiteral("Greska se desila u proceduri: <") + procedura + QStringLiteral(">.") + NL + NL
                         + kontaktLinija() + NL + NL + QString::number(broj) + QStringLiteral(" - ") + opis;
    return scrub(main + dbPart);
}

void UpisiGresku(const QString &tekst)
{
    try {
        const QString put = fajlGresaka();
        const bool nov = !QFileInfo::exists(put);
        QFile f(put);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
        if (nov)
            kovra::paths::makePrivate(put);
        const QString entry = opstiDatum(QDateTime::currentDateTime()) + NL + scrub(tekst) + NL + NL;
        const QByteArray bajtovi = entry.toUtf8();
        // On a full disk the entry may not fit: the log keeps what it held
        // (never a cut entry, never an empty new file), and the entry goes
        // to the standard error output instead.
        const qint64 pre = f.size();
        const bool upisano = f.write(bajtovi) == bajtovi.size() && f.flush();
        if (!upisano) {
            f.resize(pre);
            f.close();
            if (nov && pre == 0)
                QFile::remove(put);
            std::fprintf(stderr, "%s", bajtovi.constData());
            return;
        }
        f.close();
    } catch (...) {
        // the entry is lost; the report box still follows
    }
}

namespace {

// A failure the clerk's own words already say, with what to do (the server
// went away and the next action connects again, no room on the disk, the
// run closed at another workstation, a save refused because another
// workstation changed the row meanwhile): no fault of the program to report,
// so the box says only that; the log keeps the procedure and the engine.
bool recenoRijecimaSluzbenika(const QString &opis, const kovra::db::Errors *greske)
{
    if (opis == ObracunZakljucenDrugde || opis == kovra::db::rowChangedText()
        || kovra::db::failureOfClerkText(opis) != kovra::db::Failure::Other)
        return true;
    for (int i = 0; greske && i < greske->count(); ++i) {
        const kovra::db::DbError &e = greske->item(i);
        if (e.description == opis && kovra::db::failureOf(e) != kovra::db::Failure::Other)
            return true;
    }
    return false;
}

void prijavi(const QString &procedura, long broj, const QString &opis, bool log, bool show,
             const kovra::db::Errors *greske, bool saKonekcijom)
{
    QString report;
    try {
        report = tekstIzvestaja(procedura, broj, opis, greske, saKonekcijom);
        if (log) {
            // The engine's own words stay in the log, out of the clerk's box.
            QString baza;
            for (int i = 0; greske && i < greske->count(); ++i) {
                const kovra::db::DbError &e = greske->item(i);
                if (!e.engineText.isEmpty())
                    baza += QStringLiteral(" Baza(%1 %2): %3").arg(e.source, e.sqlState, e.engineText);
            }
            UpisiGresku(QStringLiteral("Proc:") + procedura + QStringLiteral(" Greska:") + QString::number(broj)
                        + QStringLiteral(" Opis:") + opis + baza);
        }
        if (show && recenoRijecimaSluzbenika(opis, greske))
            msgBox(scrub(opis), Stil::OKOnly | Stil::Exclamation);
        else if (show)
            msgBox(report, Stil::OKOnly | Stil::Critical, QStringLiteral("Izvestaj o gresci"));
    } catch (const std::exception &e) {
        try {
            msgBox(QStringLiteral("Greska se desila u modulu za evidenciju grešaka ") + NL + report + NL
                       + scrub(QString::fromLocal8Bit(e.what())) + NL + QStringLiteral("Prijavite gresku administratoru programa Kovra (README: dnevnik grešaka Greske.log)"),
                   Stil::OKOnly);
        } catch (...) {
        }
    } catch (...) {
    }
}
} // namespace

void PrijaviGresku(const QString &procedura, long broj, const QString &opis, bool log, bool show,
                   const kovra::db::Connection *konekcija)
{
    prijavi(procedura, broj, opis, log, show, konekcija ? &konekcija->errors() : nullptr, konekcija != nullptr);
}

void PrijaviGresku(const QString &procedura, long broj, const QString &opis, bool log, bool show,
                   const kovra::db::Errors &greskeBaze)
{
    prijavi(procedura, broj, opis, log, show, &greskeBaze, true);
}

bool izvrsiUzPrijavu(const QString &procedura, const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const kovra::db::DbException &e) {
        // The failure itself, wherever its connection: the log keeps the
        // engine's words of it.
        kovra::db::Errors greske;
        if (const kovra::db::Connection *c = plateConn())
            greske = c->errors();
        bool ima = false;
        for (int i = 0; i < greske.count(); ++i)
            ima = ima || (greske.item(i).description == e.dbError().description
                          && greske.item(i).engineText == e.dbError().engineText);
        if (!ima)
            greske.append(e.dbError());
        PrijaviGresku(procedura, e.number(), e.description(), true, true, greske);
    } catch (const kovra::Error &e) {
        PrijaviGresku(procedura, e.number(), e.description(), true, true, plateConn());
    }
    return false;
}

} // namespace kovra::core
