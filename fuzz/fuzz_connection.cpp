// Connection texts: any text parses; its text form reads back as the same
// connection (server and port included) and never holds the password; no
// value taken holds a control character; scrubbing leaves no password.

#include "FuzzSupport.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/ConnectionText.h"

using namespace kovra::db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(kovra::fuzz::bytes(data, size));
    const ConnectionInfo ci = ConnectionInfo::parse(text);
    (void)connectionPairs(text);
    QString password;
    (void)withoutPassword(text, &password);
    const QString scrubbed = scrubSecrets(text);
    const ConnectionInfo fromScrubbed = ConnectionInfo::parse(scrubbed);
    if (!ci.password.isEmpty() && fromScrubbed.password == ci.password && ci.password != QLatin1String("***"))
        kovra::fuzz::broken("scrubbing left the password", text);
    if (!ci.valid)
        return 0;
    // No value handed on to an engine holds a control character.
    for (const QString *v : {&ci.database, &ci.host, &ci.user, &ci.dsn, &ci.password})
        if (holdsControlCharacter(*v))
            kovra::fuzz::broken("a value with a control character was taken", text);
    const QString form = ci.toText();
    const ConnectionInfo back = ConnectionInfo::parse(form);
    if (!back.password.isEmpty())
        kovra::fuzz::broken("the text form holds a password", form);
    // A user means something to a server or ODBC source, a DSN to ODBC only;
    // the text form of the other kinds leaves them out.
    if (!back.valid || back.kind != ci.kind || back.database != ci.database
        || (ci.kind != Kind::Embedded && back.user != ci.user) || (ci.kind == Kind::Odbc && back.dsn != ci.dsn)
        || (ci.kind == Kind::Server && back.integratedSecurity != ci.integratedSecurity)
        || back.host != ci.host || back.port != ci.port)
        kovra::fuzz::broken("the text form reads back as another connection", text + QStringLiteral("\n=> ") + form);
    return 0;
}
