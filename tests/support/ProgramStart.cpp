/*
 * Starts the whole program as a clerk would on first use, with scripted hands on the windows. The
 * constructor gives it a temporary home and an in-memory secret store; pokreni then registers a
 * handler for each expected window, queues the dialog answers and only afterwards calls
 * core::Main, which runs into them. The start counts as good when the program reports itself
 * running, the windows were those expected, and both the main window and an open payroll
 * connection exist. The destructor takes the program apart before the things it was using.
 */
#include "ProgramStart.h"

#include "ModalDriver.h"
#include "app/Program.h"
#include "companies/Employer.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/Dialogs.h"
#include "core/Startup.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Transaction.h"
#include "platform/security/LoginDialogs.h"
#include "platform/security/SecretStore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace kovra::test {

using core::DialogScript;

PokretanjePrograma::PokretanjePrograma()
{
    m_home = std::make_unique<QTemporaryDir>();
    // Set before pokreni puts the program together, so that it finds the temporary folder as its
    // home.
    qputenv("KOVRA_HOME", m_home->path().toUtf8());
    security::setSecretStore(std::make_shared<security::MemorySecretStore>());
}

PokretanjePrograma::~PokretanjePrograma()
{
    DialogScript::stop();
    // The program is dismantled while its security connections, secret store and test database
    // still exist; m_server goes last.
    app::rasklopiProgram();
    core::sigurnost().SigurnostKorisnici.reset();
    core::sigurnost().SigurnostDnevnik.reset();
    security::setSecretStore(nullptr);
    m_server.reset();
}

// Stays null until pokreni has passed its last check, even if a main window was already created by
// a start that then failed.
mainwin::FrmMain *PokretanjePrograma::glavna() const { return m_pokrenut ? app::glavnaForma() : nullptr; }

bool PokretanjePrograma::pokreni(Engine engine, const QString &firma, const QString &opstina, const QString &pib,
                                 const QString &adresa, const QString &baza)
{
    if (engine == Engine::Postgres) {
        // A null result returns false with m_greska left as it was, which pokreniUPodgorici relies
        // on to tell this case from a failed start.
        m_server = TestDb::create(engine);
        if (!m_server)
            return false;
        // Only the program is in its database, as at a clerk's first start
        // (the server copies a database for the next year only then).
        m_server->conn().close();
    }
    app::sastaviProgram();
    ModalDriver v;
    // The first administrator is created with the same name and password that the login handler
    // below types in, so the two must be changed together.
    v.kad(QStringLiteral("FirstAdminDialog"), [](QWidget *d) {
        auto *f = qobject_cast<security::FirstAdminDialog *>(d);
        f->nameEdit()->setText(QStringLiteral("Šef"));
        f->passwordEdit()->setText(QStringLiteral("prva-lozinka"));
        f->repeatEdit()->setText(QStringLiteral("prva-lozinka"));
        f->okButton()->click();
    });
    v.kad(QStringLiteral("LoginDialog"), [](QWidget *d) {
        auto *f = qobject_cast<security::LoginDialog *>(d);
        f->nameEdit()->setText(QStringLiteral("Šef"));
        f->passwordEdit()->setText(QStringLiteral("prva-lozinka"));
        f->okButton()->click();
    });
    DialogScript::start();
    if (engine == Engine::Sqlite) {
        // On SQLite the new-employer button is enough: the name of the database comes from the
        // script. The PostgreSQL branch instead leaves Access mode first and fills in the server
        // form.
        v.kad(QStringLiteral("OtvoriPl"), [](QWidget *d) { qobject_cast<core::OtvoriPl *>(d)->klikNovi(); });
        DialogScript::text(baza);                         // the name of the new database
        DialogScript::answer(core::Odgovor::OK);          // "Novi korisnik otvoren"
    } else {
        v.kad(QStringLiteral("OtvoriPl"), [](QWidget *d) {
            auto *w = qobject_cast<core::OtvoriPl *>(d);
            w->chkAccess()->setChecked(false);
            w->klikAccess(true);
            w->klikNovi();
        });
        const QString ime = m_server->databaseName();
        // The name is captured by value because the handler runs later, inside core::Main. The
        // database it names is the one made by TestDb above.
        v.kad(QStringLiteral("frmNoviServer"), [ime](QWidget *d) {
            const auto boxes = d->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly);   // server, database, user, password
            boxes.value(0)->setText(QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_HOST")));
            d->findChild<QSpinBox *>()->setValue(qEnvironmentVariableIntValue("KOVRA_TEST_PG_PORT"));
            boxes.value(1)->setText(ime);
            boxes.value(2)->setText(QString::fromLocal8Bit(qgetenv("KOVRA_TEST_PG_USER")));
            boxes.value(3)->setText(QStringLiteral("nebitna"));
            d->findChild<QDialogButtonBox *>()->buttons().constFirst()->click();
        });
        DialogScript::cancel();                        // the empty server list's entry prompt
    }
    // These three come on top of what the branch queued: SQLite has one text and four OK answers
    // in all, PostgreSQL one cancel and three OK answers.
    DialogScript::answer(core::Odgovor::OK, 3);       // messages after the opening
    v.kad(QStringLiteral("FrmFirma"), [firma, opstina, pib, adresa](QWidget *d) {
        auto *f = qobject_cast<companies::FrmFirma *>(d);
        // The municipality fills both Mesto and Opstina, so "Podgorica" from pokreniUPodgorici
        // becomes the place as well as the municipality.
        const QList<QPair<const char *, QString>> polja = {{"Firma", firma},
                                                           {"PIB", pib},
                                                           {"Mesto", opstina},
                                                           {"Opstina", opstina},
                                                           {"ZiroRacun", QStringLiteral("510-0000000000001-37")},
                                                           {"Adresa", adresa}};
        for (const auto &p : polja)
            f->polje(QLatin1String(p.first))->setText(p.second);
        f->cmdUpis()->click();
    });
    const core::IshodStarta start = core::Main();
    QStringList vidjeno;
    // The dialogs seen are collected before the script is stopped, to be named in m_greska if the
    // start failed.
    for (const auto &r : DialogScript::records())
        vidjeno << r.title + QLatin1String(": ") + r.prompt;
    DialogScript::stop();
    if (start != core::IshodStarta::Pokrenut) {
        m_greska = QStringLiteral("the program did not start: ") + vidjeno.join(QLatin1String(" / "));
        return false;
    }
    // Even a program that started is turned down when a window came that no handler expected, or
    // when something the driver was waiting for is still left over.
    if (!v.neocekivani().isEmpty() || v.preostalo() != 0) {
        m_greska = QStringLiteral("windows at start: unexpected %1, seen %2")
                       .arg(v.neocekivani().join(QLatin1String(", ")), v.vidjeni().join(QLatin1String(", ")));
        return false;
    }
    if (!app::glavnaForma() || !core::plateConn() || !core::plateConn()->isOpen()) {
        m_greska = QStringLiteral("no main window or payroll connection after the start");
        return false;
    }
    m_pokrenut = true;
    return true;
}

bool PokretanjePrograma::pokreniUPodgorici(Engine engine)
{
    if (pokreni(engine, QStringLiteral("Vranac Ljubović d.o.o."), QStringLiteral("Podgorica")))
        return true;
    // An empty m_greska means there was no test database to start on, so no failure is added for
    // it here.
    if (!m_greska.isEmpty())
        QTest::qFail(qPrintable(m_greska), __FILE__, __LINE__);
    return false;
}

bool PokretanjePrograma::pokreniMjesec(Engine engine, const QList<RadnikZaUpis> &radnici,
                                       const std::function<void(db::Connection &)> &uRegistru)
{
    if (!pokreniUPodgorici(engine))
        return false;
    db::Connection &c = *core::plateConn();
    // uRegistru gets the connection after the month's workers are written and within the same
    // transaction, so it can change those rows before they are committed.
    db::inTransaction(c, [&] {
        upisiRegistarMjeseca(c, radnici);
        if (uRegistru)
            uRegistru(c);
    });
    return true;
}

} // namespace kovra::test
