// The program's message box window, its input mode, and the scripted answers
// that let every other test drive boxes without a modal window on screen.
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/DugaPoruka.h"
#include "core/MsgBoxYu.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

using namespace kovra::core;

// Checks message and input boxes two ways: as real windows driven by clicks and key events, and
// through calls answered from DialogScript's queue. The scripted path runs in a fixed order: start
// the script, queue an answer, expect a warning if the answer cannot be used, call the box, then
// read the record it left. Data rows hold the expected captions, answer codes and keys, and
// several test functions check one row on both paths so that window and script cannot drift apart.
// Program state and the script are shared by the whole process, so they are put back before each
// row.
class TestMsgBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before each test function and each data row. Without it, a script started
    // by one row would still be answering in realModalAnswered, which needs a real window, and the
    // title set by titleFallsBackToProgramTitle could reach later tests.
    void init()
    {
        resetState();
        DialogScript::stop();
    }

    // Buttons, captions, answers, Esc and default button by style and captions.
    void layout_data()
    {
        // A style is a sum of a button set, an icon and a default button: 36 is 4 + 32, yes and no
        // with icon 2, and 260 is 4 + 256, yes and no with the second button as default.
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("captions");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QList<int>>("answers");
        // In these rows Esc gives the code of the last button shown: 5 for abort, retry, ignore,
        // and 7 for yes and no. Boxes opened with msgBox follow another rule, see
        // standardBoxes_data.
        QTest::addColumn<int>("escape");
        // 0 here means that Enter finds no button to press, so the box stays unanswered.
        QTest::addColumn<int>("enter");
        // The number ikona() returns, not the style's own value: 16 gives 1, 32 gives 2, 48 gives
        // 3, and both 64 and no icon at all give 4.
        QTest::addColumn<int>("icon");
        QTest::newRow("0 ok") << 0 << "" << QStringList{"U redu"} << QList<int>{1} << 1 << 1 << 4;
        QTest::newRow("1 ok cancel") << 1 << "" << QStringList{"U redu", "Odustani"} << QList<int>{1, 2} << 2 << 1 << 4;
        QTest::newRow("2 abort retry ignore") << 2 << "" << QStringList{"Prekini", "Ponovi", "Ignorisi"} << QList<int>{3, 4, 5} << 5 << 3 << 4;
        QTest::newRow("3 yes no cancel") << 3 << "" << QStringList{"Da", "Ne", "Odustani"} << QList<int>{6, 7, 2} << 2 << 6 << 4;
        QTest::newRow("36 yes no question") << 36 << "" << QStringList{"Da", "Ne"} << QList<int>{6, 7} << 7 << 6 << 2;
        QTest::newRow("5 retry cancel") << 5 << "" << QStringList{"Ponovi", "Odustani"} << QList<int>{4, 2} << 2 << 4 << 4;
        // Custom captions replace the texts by position and leave the codes alone: "Access" still
        // answers 6 and "Sql Server" 7. The third button has no part of its own and keeps its
        // default caption.
        QTest::newRow("3 Access;Sql Server") << 3 << "Access;Sql Server" << QStringList{"Access", "Sql Server", "Odustani"} << QList<int>{6, 7, 2} << 2 << 6 << 4;
        QTest::newRow("4 Jedna;Zbirno") << 4 << "Jedna;Zbirno" << QStringList{"Jedna", "Zbirno"} << QList<int>{6, 7} << 7 << 6 << 4;
        QTest::newRow("empty part keeps default") << 3 << ";Drugi" << QStringList{"Da", "Drugi", "Odustani"} << QList<int>{6, 7, 2} << 2 << 6 << 4;
        QTest::newRow("fourth part unused") << 3 << "a;b;c;d" << QStringList{"a", "b", "c"} << QList<int>{6, 7, 2} << 2 << 6 << 4;
        QTest::newRow("4+256 second default") << 4 + 256 << "" << QStringList{"Da", "Ne"} << QList<int>{6, 7} << 7 << 7 << 4;
        // 512 makes the third button the default, but set 0 shows only one. Enter therefore
        // answers nothing, while Esc still gives 1.
        QTest::newRow("0+512 default points at hidden") << 512 << "" << QStringList{"U redu"} << QList<int>{1} << 1 << 0 << 4;
        QTest::newRow("16 stop icon") << 16 << "" << QStringList{"U redu"} << QList<int>{1} << 1 << 1 << 1;
        QTest::newRow("48 exclamation") << 48 << "" << QStringList{"U redu"} << QList<int>{1} << 1 << 1 << 3;
        QTest::newRow("64 information") << 64 << "" << QStringList{"U redu"} << QList<int>{1} << 1 << 1 << 4;
        // A button set outside the known ones falls back to a single OK instead of failing; the
        // negative style in the next row does the same.
        QTest::newRow("set 9 read as OK") << 9 << "" << QStringList{"U redu"} << QList<int>{1} << 1 << 1 << 4;
        QTest::newRow("negative read as OK") << -5 << "" << QStringList{"U redu"} << QList<int>{1} << 1 << 1 << 4;
    }
    void layout()
    {
        QFETCH(int, style);
        QFETCH(QString, captions);
        QFETCH(QStringList, buttons);
        QFETCH(QList<int>, answers);
        QFETCH(int, escape);
        QFETCH(int, enter);
        QFETCH(int, icon);

        // The window itself.
        MsgBoxYu box;
        box.pripremi(QStringLiteral("Pitanje?"), style, QStringLiteral("Naslov"), captions);
        QCOMPARE(box.natpisi(), buttons);
        QCOMPARE(box.odgovori(), answers);
        QCOMPARE(box.ikona(), icon);
        QCOMPARE(box.poruka()->text(), QStringLiteral("Pitanje?"));
        // The box is never shown here, so isVisible() would be false for all three buttons.
        // isVisibleTo asks whether a button would show together with its window.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(box.dugme(i)->isVisibleTo(&box), i < buttons.size());

        // Through Poruka with scripted Esc and Enter.
        DialogScript::start();
        // One queued answer serves one box, so each is queued just before the call that takes it.
        DialogScript::escape();
        QCOMPARE(Poruka(QStringLiteral("Pitanje?"), style, QStringLiteral("Naslov"), captions), escape);
        DialogScript::enter();
        if (enter == 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not answered")));
        QCOMPARE(Poruka(QStringLiteral("Pitanje?"), style, QStringLiteral("Naslov"), captions), enter);
        // The record belongs to the box answered by Enter, yet it also holds what Esc would have
        // given, so both rules can be checked from one record.
        const DialogRecord r = DialogScript::last();
        QCOMPARE(r.kind, DialogRecord::Kind::Poruka);
        QCOMPARE(r.buttons, buttons);
        QCOMPARE(r.title, QStringLiteral("Naslov"));
        QCOMPARE(r.escapeAnswer, escape);
        QCOMPARE(r.defaultAnswer, enter);
        QCOMPARE(r.unanswered, enter == 0);
        // Every shown button answers its own code.
        for (int a : answers) {
            // The script names a button by its code, not its position: with style 3 the codes are
            // 6, 7 and 2, from the first button to the third.
            DialogScript::answer(a);
            QCOMPARE(Poruka(QStringLiteral("x"), style, {}, captions), a);
        }
    }

    // The whole text shows: long texts, long words and the system-database
    // question make the box grow beyond its design size; short ones keep it.
    void wholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("grows");
        QTest::newRow("short") << QStringLiteral("Pitanje?") << false;
        QTest::newRow("system database question")
            << QStringLiteral("Koji je tip Sistemske (ZebSys) baze Access ili SqlServer?") << false;
        QTest::newRow("long text") << QString(QStringLiteral("Nemate ni jedan obracun uradjen za ovu firmu. ")).repeated(12)
                                   << true;
        // The file path has no space to wrap at, so only a wider label can show it whole.
        QTest::newRow("long word") << QStringLiteral("Fajl /home/korisnik/vudiri/zebizv/Obracun_plata_za_decembar_2026.xlsx je snimljen.")
                                   << true;
    }
    void wholeText()
    {
        QFETCH(QString, text);
        QFETCH(bool, grows);
        MsgBoxYu box;
        // Taken before pripremi, which may enlarge the box; this is the size the later comparisons
        // start from.
        const QSize design = box.size();
        // Style 3 shows all three buttons, so the check on the third button's bottom edge below
        // concerns a button in use.
        box.pripremi(text, 3, QStringLiteral("Izbor tipa baze"), QStringLiteral("Access;Sql Server"));
        QLabel *l = box.poruka();
        const QFontMetrics fm(l->font());
        // Every word fits the label's width, and the wrapped text its height.
        for (const QString &w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(fm.horizontalAdvance(w) <= l->width(), qPrintable(w));
        QVERIFY(l->heightForWidth(l->width()) <= l->height());
        QVERIFY(l->geometry().right() < box.dugme(0)->geometry().left());
        QVERIFY(box.dugme(2)->geometry().bottom() < box.height());
        // Works in both directions: a row that should not grow must have neither side larger. With
        // the next check, which forbids shrinking, a short text leaves exactly the design size.
        QCOMPARE(box.width() > design.width() || box.height() > design.height(), grows);
        QVERIFY(box.width() >= design.width() && box.height() >= design.height());
    }

    // Our file dialogs and the password box speak the local language.
    void localCaptions()
    {
        QFileDialog d;
        pripremiFajlDijalog(d, false);
        // A native dialog is drawn by the platform and may ignore the captions set on it, so Qt's
        // own dialog has to be used for the local texts to appear.
        QVERIFY(d.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(d.labelText(QFileDialog::LookIn), QStringLiteral("Traži u:"));
        QCOMPARE(d.labelText(QFileDialog::FileName), QStringLiteral("Ime fajla:"));
        QCOMPARE(d.labelText(QFileDialog::FileType), QStringLiteral("Vrsta fajla:"));
        QCOMPARE(d.labelText(QFileDialog::Accept), QStringLiteral("Otvori"));
        QCOMPARE(d.labelText(QFileDialog::Reject), QStringLiteral("Odustani"));
        QFileDialog s;
        pripremiFajlDijalog(s, true);
        QCOMPARE(s.labelText(QFileDialog::Accept), QStringLiteral("Snimi"));

        // The real password box: hidden text, our buttons.
        QString ok, cancel;
        // Starts as Normal, so the comparison with Password below fails if the timer's code never
        // reaches the dialog.
        QLineEdit::EchoMode mode = QLineEdit::Normal;
        // Must be queued before passwordBox, which blocks until the dialog closes; the timer then
        // fires inside the dialog's own event loop. The captured locals are still alive, because
        // the call returns only after accept().
        QTimer::singleShot(0, [&] {
            auto *in = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(in);
            mode = in->textEchoMode();
            ok = in->okButtonText();
            cancel = in->cancelButtonText();
            in->setTextValue(QStringLiteral("tajna"));
            in->accept();
        });
        QCOMPARE(passwordBox(QStringLiteral("Lozinka za srv:"), QStringLiteral("Prijava")), std::optional<QString>(QStringLiteral("tajna")));
        QCOMPARE(mode, QLineEdit::Password);
        QCOMPARE(ok, QStringLiteral("U redu"));
        QCOMPARE(cancel, QStringLiteral("Odustani"));

        // Scripted: cancel is not an empty password, and no record keeps the text.
        DialogScript::start();
        DialogScript::text(QStringLiteral("tajna"));
        QCOMPARE(passwordBox(QStringLiteral("Lozinka:")), std::optional<QString>(QStringLiteral("tajna")));
        QVERIFY(!DialogScript::last().text.contains(QLatin1String("tajna")));
        // An accepted empty password comes back as an optional holding an empty string, while
        // cancel gives nullopt. Callers can tell the two apart only while these stay different.
        DialogScript::text(QString());
        QCOMPARE(passwordBox(QStringLiteral("Lozinka:")), std::optional<QString>(QString()));
        DialogScript::cancel();
        QCOMPARE(passwordBox(QStringLiteral("Lozinka:")), std::nullopt);
        DialogScript::stop();
    }

    // A button's letter is the capital its caption begins with. Rows cover two captions with the
    // same letter, a key typed in lower case, and captions that give no letter.
    void letterKeys_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("captions");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<int>("answer");   // 0: nothing happens
        QTest::newRow("style 0 key N") << 0 << "" << QChar('N') << 0;
        // "Prekini" and "Ponovi" both begin with P; the first button takes the key, so the answer
        // is 3 and not 4.
        QTest::newRow("style 2 key P: lower index wins") << 2 << "" << QChar('P') << 3;
        QTest::newRow("style 2 key i") << 2 << "" << QChar('i') << 5;
        QTest::newRow("style 4 key N") << 4 << "" << QChar('N') << 7;
        QTest::newRow("style 4 key D") << 4 << "" << QChar('D') << 6;
        // The caption is not raised to upper case: "jedna" gives no letter, so J does nothing
        // although the key itself may be typed in either case.
        QTest::newRow("lower-case caption has no key") << 4 << "jedna;Zbirno" << QChar('J') << 0;
        QTest::newRow("custom caption letter") << 4 << "jedna;Zbirno" << QChar('Z') << 7;
        QTest::newRow("digit is no letter") << 4 << "1;2" << QChar('1') << 0;
    }
    void letterKeys()
    {
        QFETCH(int, style);
        QFETCH(QString, captions);
        QFETCH(QChar, key);
        QFETCH(int, answer);

        // Real key events on the focused button of a shown window.
        MsgBoxYu box;
        box.pripremi(QStringLiteral("?"), style, {}, captions);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QPushButton *focus = box.dugme(box.podrazumevanoDugme());
        // Qt's key codes for letters are those of the capitals, so "i" is sent as Key_I. The
        // scripted half below passes the character unchanged and so covers the lower-case key.
        QTest::keyClick(focus, Qt::Key(key.toUpper().unicode()));
        QCOMPARE(box.odgovor(), answer);
        // An answer closes the window; a key without a button leaves it open with answer 0, which
        // is why it is closed by hand next.
        QCOMPARE(box.isVisible(), answer == 0);
        box.close();

        // From here Poruka takes its answer from the queue, and the same key must give the same
        // result as in the real window.
        DialogScript::start();
        DialogScript::key(key);
        if (answer == 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not answered")));
        QCOMPARE(Poruka(QStringLiteral("?"), style, {}, captions), answer);
    }

    // 4 + 256 puts the focus on the second button, so Return answers 7. In the second box Esc is
    // sent to the window itself and gives the cancel code 2.
    void realKeysAndFocus()
    {
        MsgBoxYu box;
        box.pripremi(QStringLiteral("?"), 4 + 256, {}, {});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // A widget gets keyboard focus only in the active window, and activation may arrive late,
        // hence the retrying check that follows.
        QApplication::setActiveWindow(&box);
        QTRY_VERIFY(box.dugme(1)->hasFocus());
        QTest::keyClick(box.dugme(1), Qt::Key_Return);
        QCOMPARE(box.odgovor(), 7);

        MsgBoxYu esc;
        esc.pripremi(QStringLiteral("?"), 3, {}, {});
        esc.show();
        QVERIFY(QTest::qWaitForWindowExposed(&esc));
        QTest::keyClick(&esc, Qt::Key_Escape);
        QCOMPARE(esc.odgovor(), 2);
        QVERIFY(!esc.isVisible());
    }

    // Closing by reject() differs from pressing Esc: with yes and no, Esc would answer 7, but a
    // box rejected from code reports 0.
    void closedWithoutAnswerIsZero()
    {
        MsgBoxYu box;
        QTimer::singleShot(0, &box, [&box] { box.reject(); });
        QCOMPARE(box.Prikaz(QStringLiteral("?"), 4, {}, {}), 0);
    }

    // Style 36 is 4 + 32, so button index 1 is No and its click must come back from the blocking
    // call as 7.
    void realModalAnswered()
    {
        // Poruka without a script runs a real modal window; answer it from a timer.
        QTimer::singleShot(50, [] {
            auto *w = qobject_cast<MsgBoxYu *>(QApplication::activeModalWidget());
            QVERIFY(w);
            w->dugme(1)->click();
        });
        QCOMPARE(Poruka(QStringLiteral("Stvarno?"), 36, QStringLiteral("Sumiranje")), 7);
    }

    // A message listing thousands of workers comes in a window that fits the
    // screen: the words whole in a text that scrolls, the buttons in view.
    void longListScrollsWithButtonsOnScreen_data()
    {
        QTest::addColumn<int>("redova");
        QTest::addColumn<int>("style");
        // The index of the button to click; odgovor is the code it must return, so index 1 of a
        // yes and no box gives 7.
        QTest::addColumn<int>("dugme");
        QTest::addColumn<int>("odgovor");
        QTest::newRow("5800 workers, OK") << 5800 << 48 << 0 << 1;
        QTest::newRow("screenful, yes no: No") << 400 << 4 + 32 << 1 << 7;
    }
    void longListScrollsWithButtonsOnScreen()
    {
        QFETCH(int, redova);
        QFETCH(int, style);
        QFETCH(int, dugme);
        QFETCH(int, odgovor);
        QString text = QStringLiteral("Radnici bez načina isplate nemaju nalog za neto zaradu:");
        // Both places marked %1 take the same number, padded to five digits: row 1 reads "00001
        // Radnik Prezimenović 00001".
        for (int i = 1; i <= redova; ++i)
            text += QStringLiteral("\n%1 Radnik Prezimenović %1").arg(i, 5, 10, QLatin1Char('0'));
        QVERIFY(DugaPoruka::preduga(text));
        // A failed check inside the timer's lambda leaves only the lambda, not the test. This flag
        // is set after the last check, so the test can confirm that all of them were reached.
        bool provereno = false;
        QTimer::singleShot(50, [&] {
            auto *w = qobject_cast<DugaPoruka *>(QApplication::activeModalWidget());
            QVERIFY2(w, "the long message is not in its scrolling window");
            // frameGeometry includes the title bar and borders, so the whole window has to fit in
            // the area that panels leave free, not just its contents.
            const QRect ekran = w->screen()->availableGeometry();
            QVERIFY2(ekran.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                .arg(w->frameGeometry().width()).arg(w->frameGeometry().height()).arg(ekran.width()).arg(ekran.height())));
            QCOMPARE(w->tekst()->toPlainText(), text);
            QVERIFY(w->tekst()->isReadOnly());
            // A maximum above zero shows that the text really is taller than its view and has to
            // be scrolled.
            QVERIFY(w->tekst()->verticalScrollBar()->maximum() > 0);
            for (int i = 0; i < w->brojDugmadi(); ++i) {
                QPushButton *b = w->dugme(i);
                QVERIFY(b->isVisible());
                // A button's own position is relative to its parent widget, so it is mapped to the
                // window before checking that the window holds it whole.
                const QRect g(b->mapTo(w, QPoint(0, 0)), b->size());
                QVERIFY(w->rect().contains(g));
            }
            provereno = true;
            // Comes last because the click ends the modal loop and lets msgBox return.
            w->dugme(dugme)->click();
        });
        QCOMPARE(msgBox(text, style, QStringLiteral("Virmani")), odgovor);
        QVERIFY(provereno);
        // The same heading with two rows is not too long, so the amount of text decides and not
        // its wording.
        QVERIFY(!DugaPoruka::preduga(QStringLiteral("Radnici bez načina isplate nemaju nalog za neto zaradu:\n1 A\n2 B")));
    }

    // An empty title is replaced by the program's title from the shared state, both in the window
    // and in the record a scripted msgBox leaves.
    void titleFallsBackToProgramTitle()
    {
        state().NaslovAplikacije = QStringLiteral("Kovra test");
        MsgBoxYu box;
        box.pripremi(QStringLiteral("?"), 0, {}, {});
        QCOMPARE(box.windowTitle(), QStringLiteral("Kovra test"));
        DialogScript::start();
        DialogScript::answer(1);
        msgBox(QStringLiteral("x"));
        QCOMPARE(DialogScript::last().title, QStringLiteral("Kovra test"));
    }

    void input_data()
    {
        QTest::addColumn<QString>("defaultText");
        QTest::addColumn<int>("action");   // 0 Esc, 1 Enter without edit, 2 type
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("esc returns default") << "pocetni" << 0 << "" << "pocetni";
        // OK is disabled until the text is edited, so Enter has nothing to press; the box ends
        // unanswered and returns the default text.
        QTest::newRow("enter without edit is refused") << "pocetni" << 1 << "" << "pocetni";
        QTest::newRow("typed text") << "pocetni" << 2 << "novi" << "novi";
        // Clearing the text counts as an edit: the result is empty, not the default "pocetni".
        QTest::newRow("typed empty text") << "pocetni" << 2 << "" << "";
    }
    void input()
    {
        QFETCH(QString, defaultText);
        QFETCH(int, action);
        QFETCH(QString, typed);
        QFETCH(QString, result);

        MsgBoxYu box;
        box.pripremiUnos(QStringLiteral("Unesite"), {}, defaultText);
        // Only OK waits for an edit. Cancel works from the start, and the third button is not used
        // in input mode.
        QVERIFY(!box.dugme(0)->isEnabled());
        QVERIFY(box.dugme(1)->isEnabled());
        QVERIFY(!box.dugme(2)->isVisibleTo(&box));
        QCOMPARE(box.tekstPolje()->toPlainText(), defaultText);

        DialogScript::start();
        if (action == 0) DialogScript::escape();
        if (action == 1) DialogScript::enter();
        if (action == 2) DialogScript::text(typed);
        // The expected warning has to be registered before the call. QtTest fails the row if it
        // never comes, so this also proves that the Enter was refused.
        if (action == 1)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not answered")));
        QCOMPARE(Unos(QStringLiteral("Unesite"), {}, defaultText), result);
        QCOMPARE(DialogScript::last().kind, DialogRecord::Kind::Unos);
    }

    void inputRealWindow()
    {
        MsgBoxYu box;
        box.pripremiUnos(QStringLiteral("Unesite"), QStringLiteral("T"), QStringLiteral("abc"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QApplication::setActiveWindow(&box);
        // The disabled OK leaves the focus to the text, all of it selected.
        QTRY_VERIFY(box.tekstPolje()->hasFocus());
        QCOMPARE(box.tekstPolje()->textCursor().selectedText(), QStringLiteral("abc"));
        // The typed letters replace the selection, so the result is "xy" and not "abcxy"; this
        // first edit is also what enables OK.
        QTest::keyClicks(box.tekstPolje(), QStringLiteral("xy"));
        QVERIFY(box.dugme(0)->isEnabled());
        box.dugme(0)->click();
        QCOMPARE(box.odgovor(), 1);
        QCOMPARE(box.uneseniTekst(), QStringLiteral("xy"));
    }

    // Esc in msgBox works only where there is a cancel button or a lone OK. For yes and no, or
    // abort, retry, ignore, it answers nothing and gives 0, where Poruka would give the last
    // button's code.
    void standardBoxes_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("escape");
        QTest::addColumn<int>("enter");
        QTest::newRow("critical ok") << 16 << QStringList{"U redu"} << 1 << 1;
        QTest::newRow("yes no: no Esc") << 4 << QStringList{"Da", "Ne"} << 0 << 6;
        // 3 + 512 makes the third button, cancel, the default, so Enter and Esc both give 2.
        QTest::newRow("yes no cancel default 3") << 3 + 512 << QStringList{"Da", "Ne", "Odustani"} << 2 << 2;
        QTest::newRow("abort retry ignore: no Esc") << 2 << QStringList{"Prekini", "Ponovi", "Ignorisi"} << 0 << 3;
    }
    void standardBoxes()
    {
        QFETCH(int, style);
        QFETCH(QStringList, buttons);
        QFETCH(int, escape);
        QFETCH(int, enter);
        DialogScript::start();
        DialogScript::escape();
        if (escape == 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not answered")));
        const int a = msgBox(QStringLiteral("Poruka"), style, QStringLiteral("N"));
        QCOMPARE(a, escape);
        QCOMPARE(DialogScript::last().buttons, buttons);
        QCOMPARE(DialogScript::last().unanswered, escape == 0);
        // Each row has a default button that is shown, so Enter is answered in all of them and no
        // warning is expected here.
        DialogScript::enter();
        QCOMPARE(msgBox(QStringLiteral("Poruka"), style), enter);
    }

    // Answers are taken in the order they were queued, one for each box whatever its kind: text,
    // cancel, path, cancel for the four calls below.
    void scriptRecordsAndInputBoxes()
    {
        DialogScript::start();
        DialogScript::text(QStringLiteral("Nova"));
        DialogScript::cancel();
        DialogScript::text(QStringLiteral("/tmp/x.mdb"));
        DialogScript::cancel();
        QCOMPARE(inputBox(QStringLiteral("Naziv?"), QStringLiteral("Otvaranje"), QStringLiteral("d")), QStringLiteral("Nova"));
        // Cancel gives an empty string, not the default "d"; Unos, in contrast, returns its
        // default on Esc.
        QCOMPARE(inputBox(QStringLiteral("Naziv?"), {}, QStringLiteral("d")), QString());
        QCOMPARE(openFileName(QStringLiteral("Selektuj"), QStringLiteral("/tmp"), QStringLiteral("Access Baza (*.mdb)")), QStringLiteral("/tmp/x.mdb"));
        QCOMPARE(saveFileName(QStringLiteral("Snimi"), QStringLiteral("/tmp")), QString());
        QCOMPARE(DialogScript::pending(), 0);
        QCOMPARE(DialogScript::records().size(), 4);
        QCOMPARE(DialogScript::records().at(0).title, QStringLiteral("Otvaranje"));
        // Records keep the order of the calls, so index 2 is the open-file box, the third one.
        QCOMPARE(DialogScript::records().at(2).filter, QStringLiteral("Access Baza (*.mdb)"));
        // With the queue empty, a box is closed unanswered instead of waiting.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not answered")));
        QCOMPARE(Poruka(QStringLiteral("?"), 4), 0);
        QVERIFY(DialogScript::last().unanswered);
    }
};

// Supplies main() with the QApplication the windows need. The .moc include after it is required
// because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
