/*
 * Gives Qt's dialogs Croatian texts reworded for the clerk, and gives file types names in Latin
 * letters. ucitajPrevodQt hangs one PrevodQt on the application object; from then on Qt's lookups
 * go to its inner translator, and what that finds passes through uCrnogorski and the word table.
 * File types take a separate path: the one shared provider asks Qt for the desktop's description
 * and transliterates it letter by letter. Both tables are built on first use and not changed
 * afterwards. The application object has to exist before ucitajPrevodQt can succeed.
 */
#include "JezikQt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace kovra::core {

namespace {

// The desktop's type descriptions come in the language of the program's
// locale, whose Serbian ones are written in Cyrillic; the clerk reads Latin.
QString uLatinicu(const QString &tekst)
{
    // Built on the first call. C++ makes other threads wait while one initialises a static local,
    // which matters because the provider is also used from a background reader.
    static const QHash<QChar, QString> slova = [] {
        QHash<QChar, QString> h;
        // The two arrays run in parallel: the letter at a position here is written as the text at
        // the same position in `lat`, so a change to one needs the same change in the other.
        const char16_t cir[] = u"абвгдђежзијклљмнњопрстћуфхцчџш";
        const char *const lat[] = {"a", "b", "v", "g", "d", "đ", "e", "ž", "z", "i", "j", "k", "l", "lj", "m",
                                   "n", "nj", "o", "p", "r", "s", "t", "ć", "u", "f", "h", "c", "č", "dž", "š"};
        // Bounded by `lat`, because `cir` is one longer: its string literal ends in a zero
        // character.
        for (int i = 0; i < int(std::size(lat)); ++i) {
            const QChar c(cir[i]);
            const QString l = QString::fromUtf8(lat[i]);
            h.insert(c, l);
            // Only the first letter is raised, so a capital "Љ" is stored as "Lj"; the capitals
            // form "LJ" depends on the next letter and is settled below.
            QString velika = l;
            velika[0] = velika[0].toUpper();
            h.insert(c.toUpper(), velika);
        }
        return h;
    }();
    QString out;
    out.reserve(tekst.size());
    for (int i = 0; i < tekst.size(); ++i) {
        const QChar c = tekst.at(i);
        const auto it = slova.constFind(c);
        // What is not in the table goes through unchanged, so a description already in Latin,
        // digits and punctuation come out as they were.
        if (it == slova.constEnd()) {
            out += c;
            continue;
        }
        QString l = it.value();
        // A digraph in a word of capitals is all capitals ("ЉУТ" -> "LJUT").
        if (l.size() == 2 && l.at(0).isUpper() && i + 1 < tekst.size() && tekst.at(i + 1).isUpper())
            l = l.toUpper();
        out += l;
    }
    return out;
}

// Changes only the text of the type; the icons still come from Qt's provider.
class LatinskiTipovi : public QFileIconProvider {
public:
    QString type(const QFileInfo &info) const override
    {
        // The program's own word, as its messages say it ("U drugi folder").
        if (info.isDir() && !info.isRoot())
            return QStringLiteral("Folder");
        return uLatinicu(QFileIconProvider::type(info));
    }
};

// The Croatian words of Qt's dialogs the clerk says otherwise: the
// computer, the printer, the file, the folder, saving and printing in the
// program's Montenegrin Latin. Longer phrases first, each a whole word.
const QList<QPair<QRegularExpression, QString>> &crnogorskeRijeci()
{
    // Order matters, as each pair works on the result of those before it. "Sve datoteke" must
    // become "Svi fajlovi" before the single word "datoteke" is reached, or it would end as "Sve
    // fajla". Check a new replacement against the rows below it too, since they can change it
    // again.
    static const QList<QPair<QRegularExpression, QString>> r = [] {
        // Matching respects case, and the two cases may need different forms: "Datoteke" at the
        // start of a caption becomes "Fajlovi", while "datoteke" inside a phrase becomes "fajla".
        const char *const parovi[][2] = {
            {"Lakalna datoteka", "Lokalni fajl"},
            {"Moje računalo", "Moj računar"},
            {"Glavno računalo", "Server"},
            {"glavno računalo", "server"},
            {"glavnog računala", "servera"},
            {"Pretpregled ispisa", "Pregled prije štampe"},
            {"Pretpregled", "Pregled"},
            {"pretpregled", "pregled"},
            {"Postavke pisača", "Podešavanje štampača"},
            {"Postavke stranice", "Podešavanje strane"},
            {"Stvori novu mapu", "Napravi novi folder"},
            {"Nova mapa", "Novi folder"},
            {"Datotečna mapa", "Folder"},
            {"Datoteke ove vrste", "Fajlovi ove vrste"},
            {"Sve datoteke", "Svi fajlovi"},
            {"skrivene datoteke", "skrivene fajlove"},
            {"Ime datoteke", "Ime fajla"},
            {"imena datoteke", "imena fajla"},
            {"ime za datoteku", "ime za fajl"},
            {"Pogledaj u:", "Traži u:"},
            {"Nemoj spremiti", "Nemoj sačuvati"},
            {"Spremi kao", "Sačuvaj kao"},
            {"Spremi sve", "Sačuvaj sve"},
            {"Obostrani ispis", "Obostrana štampa"},
            {"ispisni uređaj", "uređaj za štampu"},
            {"ispisuje", "štampa"},
            {"ispisati", "štampati"},
            {"Ispisivanje", "Štampanje"},
            {"ispisivanje", "štampanje"},
            {"ispisivanja", "štampanja"},
            {"Ispiši", "Štampaj"},
            {"ispiši", "štampaj"},
            {"Ispis", "Štampa"},
            {"ispisa", "štampe"},
            {"ispis", "štampa"},
            {"Računalo", "Računar"},
            {"računalo", "računar"},
            {"računala", "računara"},
            {"Pisači", "Štampači"},
            {"Pisač", "Štampač"},
            {"pisača", "štampača"},
            {"pisač", "štampač"},
            {"Postavke", "Podešavanja"},
            {"Postavka", "Podešavanje"},
            {"Stranica", "Strana"},
            {"Stranice", "Strane"},
            {"Stranicu", "Stranu"},
            {"stranica", "strana"},
            {"stranice", "strane"},
            {"Spremi", "Sačuvaj"},
            {"spremiti", "sačuvati"},
            {"Datoteka", "Fajl"},
            {"Datoteke", "Fajlovi"},
            {"datoteka", "fajl"},
            {"datoteke", "fajla"},
            {"datoteku", "fajl"},
            {"datoteci", "fajlu"},
            {"Direktorij", "Folder"},
            {"direktorija", "foldera"},
            {"direktorij", "folder"},
            {"Mapa", "Folder"},
            {"mapu", "folder"},
            {"mape", "foldera"},
            {"Izreži", "Iseci"},
            {"Zalijepi", "Nalijepi"},
            {"Odaberi", "Izaberi"},
            {"odaberi", "izaberi"},
            {"Natrag", "Nazad"},
            {"Svojstva", "Osobine"},
            {"Nevaljano", "Neispravno"},
            {"zaslona", "ekrana"},
            {"izbornika", "menija"},
        };
        QList<QPair<QRegularExpression, QString>> out;
        // The lookarounds keep "ispis" from matching inside "ispisati". Without the Unicode option
        // a letter such as "č" would count as the end of a word. An ampersand is no word
        // character, so "&Spremi" still matches.
        for (const auto &p : parovi)
            out.append({QRegularExpression(QStringLiteral("(?<!\\w)") + QRegularExpression::escape(QString::fromUtf8(p[0]))
                                           + QStringLiteral("(?!\\w)"),
                                           QRegularExpression::UseUnicodePropertiesOption),
                        QString::fromUtf8(p[1])});
        return out;
    }();
    return r;
}

// Qt's Croatian texts with the words above said as the clerk says them.
class PrevodQt : public QTranslator {
public:
    // The inner translator is both a member and a child of this object. That is no double
    // deletion: members are destroyed before the QObject base deletes its children, and a
    // destroyed child leaves the list.
    explicit PrevodQt(QObject *roditelj) : QTranslator(roditelj), m_hr(this) {}
    bool ucitaj(const QString &ime, const QString &folder) { return m_hr.load(ime, folder); }
    // The base class itself is never loaded, so the answer has to come from the inner translator;
    // ucitajPrevodQt relies on it when called again.
    bool isEmpty() const override { return m_hr.isEmpty(); }
    QString translate(const char *kontekst, const char *izvor, const char *razlika, int n) const override
    {
        QString t = m_hr.translate(kontekst, izvor, razlika, n);
        // A text that was not found is returned as it came, so Qt can go on to another translator
        // and finally to the source text.
        if (t.isEmpty())
            return t;
        return uCrnogorski(t);
    }

private:
    QTranslator m_hr;
};

// One name for both the loading and the path in the warning, so the two cannot drift apart.
const QString &osnovaPrevoda()
{
    static const QString ime = QStringLiteral("qtbase_hr");
    return ime;
}

} // namespace

QString fajlPrevodaQt()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/') + osnovaPrevoda()
           + QStringLiteral(".qm");
}

bool ucitajPrevodQt()
{
    // Without the application nothing is created or remembered, so a later call can still succeed.
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Once per application object: the translator is its child.
    if (auto *postojeci = app->findChild<QTranslator *>(QStringLiteral("kovraPrevodQt"), Qt::FindDirectChildrenOnly))
        return !postojeci->isEmpty();
    auto *t = new PrevodQt(app);
    // Named before loading, so that a failed attempt is found as well: later calls then return
    // false without trying, or warning, again.
    t->setObjectName(QStringLiteral("kovraPrevodQt"));
    if (!t->ucitaj(osnovaPrevoda(), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("Prevod Qt-ovih tekstova nije nađen: %s", qPrintable(fajlPrevodaQt()));
        return false;
    }
    QCoreApplication::installTranslator(t);
    return true;
}

QString uCrnogorski(const QString &tekst)
{
    // "Ime datoteke" becomes "Ime fajla" at its own row, and the later row for "datoteke" finds
    // nothing left to change.
    QString t = tekst;
    for (const auto &[izraz, rijec] : crnogorskeRijeci())
        t.replace(izraz, rijec);
    return t;
}

QString datumFajla(const QDateTime &vrijeme)
{
    // An invalid time gives an empty text. Otherwise day, month and hour have two digits, on a
    // 24-hour clock.
    return vrijeme.isValid() ? vrijeme.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
}

QString opisTipaFajla(const QFileInfo &fajl)
{
    return latinskiTipoviFajlova()->type(fajl);
}

// The provider is never deleted, so callers must not take ownership of it.
QAbstractFileIconProvider *latinskiTipoviFajlova()
{
    // Shared by every file dialog, also from the dialogs' background reader.
    static LatinskiTipovi *p = new LatinskiTipovi;
    return p;
}

} // namespace kovra::core
