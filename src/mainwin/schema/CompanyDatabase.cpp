/*
 * Completes an open payroll database with its loan tables and makes the database file of a new
 * company. The second checks the name, gets the template, refuses a target that exists, copies,
 * and then narrows the file's access rights.
 */
#include "CompanyDatabase.h"

#include "BlankDatabase.h"

#include "loans/schema/LoanTableSetup.h"
#include "platform/db/Connection.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kovra::mainwin {

bool proveriKredite(kovra::db::Connection &conn)
{
    if (!conn.isOpen())
        return false;
    try {
        return kovra::loans::ensureLoanTables(conn);
    } catch (const kovra::Error &) {
        // The failure is swallowed here, so its entries are cleared too; otherwise they would stay
        // in the connection's error list.
        conn.errors().clear();
        return false;
    }
}

QString newCompanyDatabase(const QString &dataFolder, const QString &name)
{
    // Blanks around the name are dropped, so " Firma " becomes Firma.mdb. The leading dot also
    // stops "..", and the colon stops "C:".
    const QString plain = name.trimmed();
    if (plain.isEmpty() || plain.startsWith(QLatin1Char('.')) || plain.contains(QLatin1Char('/'))
        || plain.contains(QLatin1Char('\\')) || plain.contains(QLatin1Char(':'))) {
        throw kovra::Error(kovra::ErrNo::PathNotFound,
                           QStringLiteral("Naziv baze \"%1\" nije ispravan: unesite samo naziv, bez putanje.")
                               .arg(name));
    }
    // The template is made before the target is looked at, so a call refused below may still have
    // created it.
    const QString source = ensureBlankTemplate(dataFolder);
    const QDir dir(kovra::paths::mapPath(dataFolder));
    const QString target = dir.filePath(plain + QStringLiteral(".mdb"));
    if (QFileInfo::exists(target)) {
        throw kovra::Error(58, QStringLiteral("Baza \"%1\" već postoji.").arg(QDir::toNativeSeparators(target)));
    }
    QFile from(source);
    if (!from.copy(target)) {
        throw kovra::Error(kovra::ErrNo::PermissionDenied,
                           QStringLiteral("Šablon \"%1\" nije moguće kopirati u \"%2\": %3")
                               .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(target),
                                    from.errorString()));
    }
    // A copy keeps the template's mode; a payroll database is its owner's only.
    kovra::paths::makePrivate(target);
    return target;
}

} // namespace kovra::mainwin
