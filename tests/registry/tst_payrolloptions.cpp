// The payroll options dialog over the settings file: what it shows, what
// "&Upis" writes (every key, the never-shown ones too, both minimum-wage
// keys alike), the audit entry of the changes, "&Izlaz" changing nothing,
// and boxes refused with the focus kept and nothing half-written.

#include "RegistryTestSupport.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "platform/ini/IniFile.h"
#include "platform/types/Money.h"
#include "registry/FrmOpcijePl.h"
#include "registry/RegistryState.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

// Each test builds the real dialog without exec(), types into its boxes by key name, calls Upis or
// Izlaz directly, then compares three places: the settings file, the options in memory and the
// intercepted audit entries. init gives every test its own folder and a small seeded file, and
// loads the options before any dialog is made, because the boxes are filled from them. cleanup
// undoes the process-wide state that the tests share. Tests that expect no effect take their
// snapshots before the dialog exists.
class TstPayrollOptions : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // Audit entries in the order they came, each kept as "first|second" from the two strings the
    // interceptor receives; init empties it.
    QStringList m_dnevnik;

    // Asked anew at each call, never cached, since the folder changes with every test.
    QString ini() const { return core::fajlPodesavanja(); }
    QString kljuc(const char *s, const char *k) const
    {
        // The fallback "?" makes a key missing from the file fail the comparison instead of
        // passing as an empty value.
        return ini::getString(ini(), QLatin1String(s), QLatin1String(k), QStringLiteral("?"), 240);
    }
    QByteArray sadrzaj() const
    {
        // Raw bytes, so that a mere rewrite in another order or format would count as a change
        // too. A file that can't be opened reads as empty.
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer also deletes the previous test's folder with its settings file.
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("KOVRA_HOME", m_dir->path().toUtf8());
        core::resetState();
        core::resetujOpcije();
        core::state().PutanjaPodataka = m_dir->path();
        // Fixes the decimal point, so that "700.25" is read and shown alike whatever the machine's
        // locale.
        Money::setDefaultLocale(QLocale(QLocale::C));
        registry::resetState();
        m_dnevnik.clear();
        core::presretacDnevnika() = [this](const QString &d, const QString &i) { m_dnevnik << d + QLatin1Char('|') + i; };
        DialogScript::start();
        // The two minimum-wage keys are seeded apart, 500 and 600.5, so that a save bringing them
        // together can be seen.
        ini::writeString(ini(), QStringLiteral("Minimalac"), QStringLiteral("MinimalnaZarada"), QStringLiteral("500"));
        ini::writeString(ini(), QStringLiteral("Minimalac"), QStringLiteral("Minimalac"), QStringLiteral("600.5"));
        ini::writeString(ini(), QStringLiteral("PROCENTI"), QStringLiteral("ProcBolDo60"), QStringLiteral("70"));
        ini::writeString(ini(), QStringLiteral("OPD1"), QStringLiteral("Kumulativ2"), QStringLiteral("False"));
        // Must follow the seeding: the dialog and the comparisons use the loaded options, not the
        // file.
        core::UcitajOpcije();
    }
    // QtTest runs this after a failed test too, so nothing set in init leaks into the next one.
    void cleanup()
    {
        DialogScript::stop();
        registry::resetState();
        // The interceptor holds this test object's pointer, so it is taken out again.
        core::presretacDnevnika() = nullptr;
        core::resetState();
        core::resetujOpcije();
    }

    void showsAndRewrites()
    {
        registry::FrmOpcijePl f;
        QCOMPARE(f.windowTitle(), QStringLiteral("Opcije programa za plate"));
        // The box shows the Minimalac key (600.5), not the 500 of MinimalnaZarada, and with three
        // decimals; the file gets the short form "600.5".
        QCOMPARE(f.polje(QStringLiteral("Minimalac"))->text(), QStringLiteral("600.500"));
        QCOMPARE(f.polje(QStringLiteral("ProcBolDo60"))->text(), QStringLiteral("70"));
        // No such key was seeded, so this is the default.
        QCOMPARE(f.polje(QStringLiteral("ProsecanBrutoPrGod"))->text(), QStringLiteral("766"));
        QCOMPARE(f.polje(QStringLiteral("ProcBolDo60"))->maxLength(), 3);
        QVERIFY(!f.cek(QStringLiteral("Kumulativ2"))->isChecked());
        // isHidden() is asked because the form isn't shown yet: isVisible() would be false for
        // both boxes.
        QVERIFY(f.cek(QStringLiteral("Kumulativ2"))->isHidden());
        QVERIFY(!f.cek(QStringLiteral("UkljuciOPDN1"))->isHidden());
        test::snimak(f, QStringLiteral("frmOpcijePl"));

        // "&Upis" without a change: every key written, both minimum keys alike.
        QVERIFY(f.Upis());
        QCOMPARE(kljuc("Minimalac", "MinimalnaZarada"), QStringLiteral("600.5"));
        QCOMPARE(kljuc("Minimalac", "Minimalac"), QStringLiteral("600.5"));
        QCOMPARE(kljuc("OPD1", "Kumulativ2"), QStringLiteral("False"));
        // Kumulativ1, like SkalaFiksna and StazDodaj below, wasn't in the seeded file; the save
        // writes its default out.
        QCOMPARE(kljuc("OPD1", "Kumulativ1"), QStringLiteral("True"));
        QCOMPARE(kljuc("OPD1", "SkalaFiksna"), QStringLiteral("True"));
        QCOMPARE(kljuc("PROCENTI", "ProcBolDo60"), QStringLiteral("70"));
        QCOMPARE(kljuc("STAZ", "StazDodaj"), QStringLiteral("False"));
        // Raw money counts ten-thousandths: 600.5 is 6005000.
        QCOMPARE(core::opcije().cMinimalnaZarada, Money::fromRaw(600'5000));
        // Only MinimalnaZarada differed from what the file held.
        QCOMPARE(m_dnevnik.size(), 1);
        QVERIFY(m_dnevnik.first().startsWith(QStringLiteral("Izmena opcija programa|")));
        QVERIFY(m_dnevnik.first().contains(QStringLiteral("MinimalnaZarada: 500 -> 600.5")));
        QVERIFY(!m_dnevnik.first().contains(QStringLiteral("ProcBolDo60")));
    }

    void typedValuesStored()
    {
        registry::FrmOpcijePl f;
        f.polje(QStringLiteral("MinimalacEvropa2"))->setText(QStringLiteral("700.25"));
        f.polje(QStringLiteral("MinimalacEvropa2Visa"))->setText(QStringLiteral("950"));
        f.polje(QStringLiteral("ProcPraznik"))->setText(QStringLiteral("120"));
        f.polje(QStringLiteral("OdGodina"))->setText(QStringLiteral("2024"));
        f.polje(QStringLiteral("OdMesec"))->setText(QStringLiteral("03"));
        f.cek(QStringLiteral("StazNaBruto"))->setChecked(true);
        bool javljeno = false;
        // A save must also tell the rest of the program that the options have changed, through
        // this hook.
        core::podesavanjaServisi().opcijeUcitane = [&] { javljeno = true; };
        QVERIFY(f.Upis());
        core::podesavanjaServisi().opcijeUcitane = nullptr;
        QVERIFY(javljeno);
        QCOMPARE(core::opcije().cMinimalacEvropa2, Money::fromRaw(700'2500));
        QCOMPARE(core::opcije().cMinimalacEvropa2Visa, Money::fromUnits(950));
        QCOMPARE(core::opcije().iProcPraznik, 120);
        QVERIFY(core::opcije().bStazNaBruto);
        QCOMPARE(kljuc("Minimalac", "MinimalacEvropa2"), QStringLiteral("700.25"));
        QCOMPARE(kljuc("PROCENTI", "ProcPraznik"), QStringLiteral("120"));
        QCOMPARE(kljuc("OPD1", "OdMesec"), QStringLiteral("03"));
        QCOMPARE(kljuc("STAZ", "StazNaBruto"), QStringLiteral("True"));
        // What is written is what the next start reads.
        core::resetujOpcije();
        // The options are reset first, so the values checked next can only have come from the
        // file.
        core::UcitajOpcije();
        QCOMPARE(core::opcije().cMinimalacEvropa2, Money::fromRaw(700'2500));
        QCOMPARE(core::opcije().sOdGodina, QStringLiteral("2024"));
        // 670.39 is the default the options held before the save, as init seeds no such key.
        QVERIFY(m_dnevnik.last().contains(QStringLiteral("MinimalacEvropa2: 670.39 -> 700.25")));
    }

    // The month of the first OPD1 is compared with run months as text, so
    // it is kept with two digits however it was typed or stored before.
    void monthWithTwoDigits_data()
    {
        QTest::addColumn<QString>("typed");      // "" : not typed, read from the file as `stored`
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typed 1") << "1" << "" << "01";
        QTest::newRow("typed 7 with spaces") << " 7 " << "" << "07";
        QTest::newRow("typed 03") << "03" << "" << "03";
        QTest::newRow("typed 12") << "12" << "" << "12";
        // As text "2" sorts after "11", while "02" sorts before it.
        QTest::newRow("file holds 2") << "" << "2" << "02";
        QTest::newRow("file holds 11") << "" << "11" << "11";
    }
    void monthWithTwoDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // Rows with nothing typed check the loading alone: the file's "2" must become "02" in
        // memory without any dialog or save.
        if (typed.isEmpty()) {
            ini::writeString(ini(), QStringLiteral("OPD1"), QStringLiteral("OdMesec"), stored);
            core::resetujOpcije();
            core::UcitajOpcije();
            QCOMPARE(core::opcije().sOdMesec, expected);
            return;
        }
        registry::FrmOpcijePl f;
        f.polje(QStringLiteral("OdMesec"))->setText(typed);
        QVERIFY(f.Upis());
        QCOMPARE(kljuc("OPD1", "OdMesec"), expected);
        QCOMPARE(core::opcije().sOdMesec, expected);
        core::resetujOpcije();
        core::UcitajOpcije();
        QCOMPARE(core::opcije().sOdMesec, expected);
    }

    void exitChangesNothing()
    {
        const QByteArray pre = sadrzaj();
        // A copy, not a reference, so a change to the live options would show against it.
        const core::Opcije o = core::opcije();
        registry::FrmOpcijePl f;
        f.polje(QStringLiteral("ProcPraznik"))->setText(QStringLiteral("150"));
        f.cek(QStringLiteral("StazDodaj"))->setChecked(true);
        f.Izlaz();
        QCOMPARE(sadrzaj(), pre);
        QCOMPARE(core::opcije().iProcPraznik, o.iProcPraznik);
        QCOMPARE(core::opcije().bStazDodaj, o.bStazDodaj);
        QVERIFY(m_dnevnik.isEmpty());
    }

    void refused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("blank year") << "OdGodina" << "";
        // Four characters long, so a check of the length alone would let it through.
        QTest::newRow("letters in year") << "OdGodina" << "20a4";
        QTest::newRow("month 13") << "OdMesec" << "13";
        QTest::newRow("blank month") << "OdMesec" << " ";
        QTest::newRow("percent letters") << "ProcRadNocu" << "ab";
        QTest::newRow("blank percent") << "ProcPlaceno" << "";
        QTest::newRow("insurance letters") << "Osiguranje" << "dvadeset";
        QTest::newRow("blank minimum") << "Minimalac" << "";
        // A proper number, refused for its sign alone.
        QTest::newRow("negative limit") << "OsnovicaBrutoKrizni" << "-5";
    }
    void refused()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        const QByteArray pre = sadrzaj();
        const core::Opcije o = core::opcije();
        registry::FrmOpcijePl f;
        // A valid change in an earlier box must not be half-written either.
        f.polje(QStringLiteral("ProcPraznik"))->setText(QStringLiteral("130"));
        // setText isn't held back by a validator, so the bad text reaches Upis itself. No row uses
        // ProcPraznik, so the 130 above stays in place.
        f.polje(box)->setText(text);
        f.show();
        QVERIFY(!f.Upis());
        // focusWidget() is the focus inside the dialog, so the check doesn't depend on the window
        // being active.
        QCOMPARE(f.focusWidget(), f.polje(box));
        // An accepted dialog would give 1.
        QCOMPARE(f.result(), 0);
        QCOMPARE(sadrzaj(), pre);
        // Saving box by box would leave the 130 here, although a later box was refused.
        QCOMPARE(core::opcije().iProcPraznik, o.iProcPraznik);
        QCOMPARE(core::opcije().sOdGodina, o.sOdGodina);
        QVERIFY(m_dnevnik.isEmpty());
    }
};

// Supplies the application object that widgets need. The moc file is included below because the
// Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TstPayrollOptions)
#include "tst_payrolloptions.moc"
