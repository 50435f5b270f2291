#include "JezikQt.h"

#include <QCoreApplication>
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
    static const QHash<QChar, QString> slova = [] {
        QHash<QChar, QString> h;
        const char16_t cir[] = u"абвгдђежзијклљмнњопрстћуфхцчџш";
        const char *const lat[] = {"a", "b", "v", "g", "d", "đ", "e", "ž", "z", "i", "j", "k", "l", "lj", "m",
                                   "n", "nj", "o", "p", "r", "s", "t", "ć", "u", "f", "h", "c", "č", "dž", "š"};
        for (int i = 0; i < int(std::size(lat)); ++i) {
            const QChar c(cir[i]);
            const QString l = QString::fromUtf8(lat[i]);
            h.insert(c, l);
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
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Once per application object: the translator is its child.
    if (auto *postojeci = app->findChild<QTranslator *>(QStringLiteral("kovraPrevodQt"), Qt::FindDirectChildrenOnly))
        return !postojeci->isEmpty();
    auto *t = new QTranslator(app);
    t->setObjectName(QStringLiteral("kovraPrevodQt"));
    if (!t->load(osnovaPrevoda(), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("Prevod Qt-ovih tekstova nije nađen: %s", qPrintable(fajlPrevodaQt()));
        return false;
    }
    QCoreApplication::installTranslator(t);
    return true;
}

QString opisTipaFajla(const QFileInfo &fajl)
{
    return latinskiTipoviFajlova()->type(fajl);
}

QAbstractFileIconProvider *latinskiTipoviFajlova()
{
    // Shared by every file dialog, also from the dialogs' background reader.
    static LatinskiTipovi *p = new LatinskiTipovi;
    return p;
}

} // namespace kovra::core
