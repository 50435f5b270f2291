// The program's users managed by its administrator in "Korisnici programa"
// (menu "&Sistem"), and a user it made held to her rights at every door.
// The program starts as a new user starts it (first administrator "Šef",
// "&Novi", the employer's window); the register gets a second company; the
// administrator, through the window's buttons and boxes, adds "Ana" with a
// password, limits her to the open company with the right "F12" at level 2,
// gives her a new password, adds "Marko" and disables him. Then Ana logs in
// at this workstation as the login does it (the program's own user object
// over the same store, its login window answered): her old password is
// refused, the new one taken; the other company's database is refused to
// her wherever a database is opened, backed up or restored, the system
// database too; the chooser lists only her company and binds her to it; the
// users window is refused to her, and the refusal is in the audit trail.
// Marko, disabled, cannot log in. Every change is in the audit trail.

#include "ModalDriver.h"
#include "ProgramStart.h"

#include "companies/Backup.h"
#include "companies/Books.h"
#include "companies/FrmKorisniciPrograma.h"
#include "companies/KorisniciPrograma.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/PravoNaBazu.h"
#include "core/Startup.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "platform/security/LoginDialogs.h"
#include "platform/security/Security.h"
#include "platform/security/UserStore.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

namespace {

QAction *stavkaMenija(QWidget *glavna, const QString &tekst)
{
    for (QAction *a : glavna->findChildren<QAction *>())
        if (a->text() == tekst)
            return a;
    return nullptr;
}

void upisiKorisnika(QWidget *d, const QString &ime, const QString &lozinka)
{
    if (!ime.isEmpty())
        d->findChild<QLineEdit *>(QStringLiteral("ime"))->setText(ime);
    d->findChild<QLineEdit *>(QStringLiteral("lozinka"))->setText(lozinka);
    d->findChild<QLineEdit *>(QStringLiteral("ponovljena"))->setText(lozinka);
    d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
}

// The login of a user at this workstation: the program's own user object
// over the store the program has open, its login window answered with the
// given names and passwords in turn. The logged-in user when it succeeds.
std::unique_ptr<security::Users> prijava(const QStringList &odgovori)
{
    auto u = core::startServisi().napraviKorisnike();
    u->setStore(core::sigurnost().SigurnostKorisnici->store());
    test::ModalDriver v;
    for (const QString &o : odgovori)
        v.kad(QStringLiteral("LoginDialog"), [o](QWidget *d) {
            auto *f = qobject_cast<security::LoginDialog *>(d);
            f->nameEdit()->setText(o.section(QLatin1Char('|'), 0, 0));
            f->passwordEdit()->setText(o.section(QLatin1Char('|'), 1));
            f->okButton()->click();
        });
    if (!u->Login())
        return nullptr;
    return u;
}

} // namespace

class TstProgramUsers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void usersWindowRightsHoldAtEveryDoor_data() { test::addEngineRows(); }
    void usersWindowRightsHoldAtEveryDoor();
};

void TstProgramUsers::usersWindowRightsHoldAtEveryDoor()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    if (!program.pokreni(engine, QStringLiteral("Primorka d.o.o."), QStringLiteral("Bar"))) {
        QVERIFY2(program.greska().isEmpty(), qPrintable(program.greska()));
        return;
    }
    auto *glavna = program.glavna();
    auto store = core::sigurnost().SigurnostKorisnici->store();
    db::Connection &sys = *store->connection();
    // The register: the open company, and another one with its own database.
    const QString nasa = core::state().TekucaBaza;
    const QString tudja = QDir(kovra::paths::mapPath(core::state().PutanjaPodataka)).filePath(QStringLiteral("Druga.mdb"));
    for (const auto &f : {std::pair{QStringLiteral("PR"), nasa}, std::pair{QStringLiteral("DR"), tudja}}) {
        sys.execute(QStringLiteral("INSERT INTO Firma (Sifra, Firma, Baza) VALUES (?, ?, ?)"),
                    {Value(f.first), Value(f.first + QStringLiteral(" firma")), Value(f.second)});
        sys.execute(QStringLiteral("INSERT INTO Godine (Sifra, Godina, Baza) VALUES (?, ?, ?)"),
                    {Value(f.first), Value(QStringLiteral("2026")), Value(f.second)});
    }
    const qsizetype tragPre = store->auditEntries().size();

    // The administrator in the window.
    QAction *meni = stavkaMenija(glavna, QStringLiteral("Korisnici p&rograma..."));
    QVERIFY(meni);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 2);   // "Lozinka je promenjena."
    test::ModalDriver v;
    v.kad(QStringLiteral("FrmKorisniciPrograma"), [](QWidget *d) {
        auto *w = qobject_cast<companies::FrmKorisniciPrograma *>(d);
        QCOMPARE(w->lista()->rowCount(), 1);   // the first administrator
        w->cmdDodaj()->click();
        QVERIFY(w->izaberi(QStringLiteral("Ana")));
        for (int i = 0; i < w->firme()->count(); ++i)
            if (w->firme()->item(i)->data(Qt::UserRole).toString() == QLatin1String("PR"))
                w->firme()->item(i)->setCheckState(Qt::Checked);
        w->nivoF12()->setValue(2);
        w->cmdSnimiPrava()->click();
        w->cmdLozinka()->click();
        w->cmdDodaj()->click();
        QVERIFY(w->izaberi(QStringLiteral("Marko")));
        QCOMPARE(w->cmdUkljuci()->text(), QStringLiteral("&Isključi"));
        w->cmdUkljuci()->click();
        QVERIFY(w->izaberi(QStringLiteral("Marko")));
        QCOMPARE(w->cmdUkljuci()->text(), QStringLiteral("&Uključi"));
        QCOMPARE(w->lista()->rowCount(), 3);
        w->accept();
    });
    v.kad(QStringLiteral("DijalogKorisnika"), [](QWidget *d) { upisiKorisnika(d, QStringLiteral("Ana"), QStringLiteral("anina-lozinka")); });
    v.kad(QStringLiteral("DijalogKorisnika"), [](QWidget *d) { upisiKorisnika(d, QString(), QStringLiteral("nova-lozinka-ane")); });
    v.kad(QStringLiteral("DijalogKorisnika"), [](QWidget *d) { upisiKorisnika(d, QStringLiteral("Marko"), QStringLiteral("markova-lozinka")); });
    meni->trigger();
    QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1String(", "))));
    QStringList poruke;
    for (const auto &r : DialogScript::records())
        poruke << r.prompt;
    QCOMPARE(poruke, QStringList{QStringLiteral("Lozinka je promenjena.")});
    DialogScript::stop();

    // Every change in the trail, by the administrator.
    const QStringList trag = store->auditEntries().mid(tragPre);
    QCOMPARE(trag, (QStringList{QStringLiteral("Šef|Korisnici programa|novi korisnik Ana"),
                                QStringLiteral("Šef|Korisnici programa|prava korisnika Ana: firme PR; pravo F12 nivo 2"),
                                QStringLiteral("Šef|Korisnici programa|nova lozinka korisnika Ana"),
                                QStringLiteral("Šef|Korisnici programa|novi korisnik Marko"),
                                QStringLiteral("Šef|Korisnici programa|korisnik Marko isključen")}));
    // The password is kept as every password of the store: hashed.
    QVERIFY(sys.scalar(QStringLiteral("SELECT Lozinka FROM secKorisnici WHERE Ime = ?"), {Value(QStringLiteral("Ana"))})
                .toString()
                .startsWith(QLatin1String("$argon2id$")));

    // Marko is disabled: his login is refused.
    QVERIFY(!prijava(QStringList(3, QStringLiteral("Marko|markova-lozinka"))));
    // Ana: the old password no longer, the new one.
    auto ana = prijava({QStringLiteral("Ana|anina-lozinka"), QStringLiteral("Ana|nova-lozinka-ane")});
    QVERIFY(ana);
    QCOMPARE(ana->ime(), QStringLiteral("Ana"));
    QVERIFY(!ana->isAdministrator());
    auto admin = std::move(core::sigurnost().SigurnostKorisnici);
    core::sigurnost().SigurnostKorisnici = std::move(ana);
    core::sigurnost().SigurnostDnevnik->setUser(QStringLiteral("Ana"));

    // Her company's database opens; the other's is refused at the opening,
    // at backup and restore; the system database is the administrator's.
    QVERIFY2(core::zastoBazaNijeDozvoljena(nasa).isEmpty(), qPrintable(core::zastoBazaNijeDozvoljena(nasa)));
    QVERIFY(!core::zastoBazaNijeDozvoljena(tudja).isEmpty());
    QVERIFY(!core::zastoFirmaNijeDozvoljena(QStringLiteral("DR")).isEmpty());
    QVERIFY(core::zastoFirmaNijeDozvoljena(QStringLiteral("PR")).isEmpty());
    QVERIFY(!companies::zabranaArhiviranja(tudja).isEmpty());
    QVERIFY(!companies::zabranaArhiviranja(QDir(QFileInfo(sys.info().database).absolutePath()).filePath(QStringLiteral("ZEBSys.mdb")))
                 .isEmpty());
    // The chooser lists her company only, and the right "F12" binds her to one.
    const companies::UpitFirmi upit = companies::upitFirmi(sys, QString::number(core::sigurnost().SigurnostKorisnici->IdKorisnika()));
    auto lista = sys.query(upit.sql, upit.parametri);
    QStringList firme;
    for (; !lista->eof(); lista->moveNext())
        firme << lista->value(QStringLiteral("Sifra")).toString();
    QCOMPARE(firme, QStringList{QStringLiteral("PR")});
    QVERIFY(core::sigurnost().SigurnostKorisnici->CheckRights(companies::PravoF12, companies::NivoVezaneFirme));

    // The users window is refused to her, said and audited.
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    meni->trigger();
    QCOMPARE(DialogScript::records().size(), 1);
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("korisnike programa menja samo administrator")),
             qPrintable(DialogScript::last().prompt));
    DialogScript::stop();
    QVERIFY_THROWS_EXCEPTION(kovra::Error, companies::dodajKorisnika(QStringLiteral("Ivan"), QStringLiteral("ivanova-lozinka"), true));
    QCOMPARE(sys.scalar(QStringLiteral("SELECT COUNT(*) FROM secKorisnici")).toInt(), 3);
    const QStringList odbijeno = store->auditEntries().mid(tragPre + trag.size());
    QVERIFY2(odbijeno.contains(QStringLiteral("Ana|Korisnici programa|odbijeno: otvaranje prozora: korisnike programa menja samo administrator")),
             qPrintable(odbijeno.join(QLatin1Char('\n'))));
    QVERIFY2(odbijeno.contains(QStringLiteral("Ana|Korisnici programa|odbijeno: novi korisnik: korisnike programa menja samo administrator")),
             qPrintable(odbijeno.join(QLatin1Char('\n'))));
    core::sigurnost().SigurnostKorisnici = std::move(admin);
}

QTEST_MAIN(TstProgramUsers)
#include "tst_programusers.moc"
