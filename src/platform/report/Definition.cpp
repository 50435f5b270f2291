/*
 * Turns an XML definition file into Report objects. parsedDefinition checks the file once and
 * keeps its text with the position of each report; Reader then builds the element of the requested
 * report and walks it, filling page, data, groups, sections and fields. Groups are read before
 * sections because the section slots are numbered from them, and a field with a subreport leads
 * back into Reader::load. Rejected input ends in a ReportError, so the caller gets a whole Report
 * or an exception.
 */
#include "Definition.h"
#include "ReportError.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QDomDocument>
#include <cmath>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <mutex>

namespace kovra::report {

// The path is kept even when loading fails, but the image is then replaced by an empty one, so a
// failed call does not leave the previous picture in place. An empty path counts as a failure.
bool Field::setPictureFile(const QString &path)
{
    picturePath = path;
    QImage img;
    if (path.isEmpty() || !img.load(path)) {
        picture = QImage();
        return false;
    }
    picture = img;
    return true;
}

Field *Section::field(const QString &n) const
{
    for (const auto &f : fields)
        if (f->name.compare(n, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// The report holds a slot for each possible section, defined or not. Slots without a section in
// the definition are skipped, so asking for one gives null.
Section *Report::section(const QString &n)
{
    for (auto &s : sections)
        if (s.present && s.name.compare(n, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// Goes through the sections in slot order, so when two sections have a field of the same name, the
// one in the lower slot is returned; the detail section is slot 0.
Field *Report::field(const QString &n) const
{
    for (const auto &s : sections)
        if (Field *f = s.field(n))
            return f;
    return nullptr;
}

bool PageSetup::paperDimensions(int code, int *w, int *h)
{
    // There are 1440 twips and 25.4 mm to an inch. A4 is 210 mm wide: 210 * 1440 / 25.4 = 11905.5,
    // rounded to 11906.
    auto mm = [](double v) { return int(std::lround(v * 1440.0 / 25.4)); };
    switch (code) {
    case 1: *w = 12240; *h = 15840; return true;          // Letter
    case 5: *w = 12240; *h = 20160; return true;          // Legal
    case 8: *w = mm(297); *h = mm(420); return true;      // A3
    case 9: *w = mm(210); *h = mm(297); return true;      // A4
    case 11: *w = mm(148); *h = mm(210); return true;     // A5
    default: return false;
    }
}

// The code is stored even when its size is unknown; width and height then keep their earlier
// values. 256 stands for a custom size, which readPage takes from the definition.
void PageSetup::applyPaper(int code)
{
    paperSize = code;
    int w = 0, h = 0;
    if (code != 256 && paperDimensions(code, &w, &h)) {
        width = w;
        height = h;
    }
}

// A table name wins over the query text. In a query a :Name outside quotes becomes a ?, so "a =
// :Od AND b = ':x'" turns into "a = ? AND b = ':x'". readData collects the names with the same
// scan; the two must stay alike, or the nth ? no longer belongs to the nth name.
QString DataSpec::statement() const
{
    if (!table.isEmpty())
        return QStringLiteral("SELECT * FROM ") + table;
    QString out;
    bool inQuote = false;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // A doubled quote inside a literal switches the flag off and on again, so 'it''s :x' is
        // still copied whole.
        if (c == QLatin1Char('\''))
            inQuote = !inQuote;
        if (!inQuote && c == QLatin1Char(':') && i + 1 < sql.size() && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            out += QLatin1Char('?');
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

namespace {

// Being marked noreturn lets functions with a result, such as flag() and sectionIndexOf(), end in
// a call to it.
[[noreturn]] void badScript(const QString &why)
{
    throw ReportError(ReportErr::BadScript, why);
}

// Splits at commas outside quotes and parentheses, so "Iif(a, b, c) DESC, Ime" gives two parts,
// not four. An empty part between two commas is kept, but one at the end is dropped: "a," gives
// one part and an empty text gives none.
QStringList splitTopLevel(const QString &text)
{
    QStringList out;
    QString cur;
    int depth = 0;
    QChar quote;
    for (QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

// A definition file, kept while the file stays as it was (same size, same
// modification and change times). The file is read once with a streaming
// pass that checks it is well-formed and notes where each report's element
// lies; a report's element is built into a document only when that report
// is asked for. Building the whole program's definition file into one
// document took a tenth of a second before the first report could start.
class IndexedDefinition {
public:
    // start is the position of the report's opening angle bracket in m_text and end is one past
    // its last one, so end - start is the length to cut out.
    struct Entry {
        QString name;
        qsizetype start = 0, end = 0;
    };

    static std::shared_ptr<IndexedDefinition> read(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw ReportError(ReportErr::BadDefinitionFile,
                              QStringLiteral("Ne mogu da pročitam fajl definicije izveštaja: ") + path);
        auto d = std::make_shared<IndexedDefinition>();
        const QByteArray bytes = f.readAll();
        // Decoded as an XML reader would: a byte-order mark or the first
        // character's width, else the declaration's encoding, else UTF-8.
        auto enc = QStringConverter::encodingForData(bytes, u'<').value_or(QStringConverter::Utf8);
        // A byte-order mark keeps the pattern below from matching, so a marked UTF-8 file stays
        // UTF-8 whatever its declaration says. The declaration is plain ASCII, so the first bytes
        // can be read as Latin-1 to find the encoding name; a name Qt does not know falls back to
        // UTF-8.
        if (enc == QStringConverter::Utf8) {
            static const QRegularExpression decl(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
            const auto m = decl.match(QString::fromLatin1(bytes.left(256)));
            if (m.hasMatch())
                enc = QStringConverter::encodingForName(m.captured(1).toLatin1().constData()).value_or(QStringConverter::Utf8);
        }
        d->m_text = QStringDecoder(enc).decode(bytes);
        // Reads the decoded text, not the bytes, so that characterOffset() gives positions in
        // m_text.
        QXmlStreamReader xml(d->m_text);
        int depth = 0;
        qsizetype tokenStart = 0;
        Entry current;
        bool root = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (depth == 0) {
                    if (xml.name() != QLatin1String("reports"))
                        throw ReportError(ReportErr::BadDefinitionFile, QStringLiteral("Fajl nije definicija izveštaja: ") + path);
                    root = true;
                } else if (depth == 1 && xml.name() == QLatin1String("report")) {
                    // The reader may have taken the tag's "<" with the token before.
                    current = Entry{xml.attributes().value(QLatin1String("name")).toString(),
                                    d->m_text.lastIndexOf(QLatin1Char('<'), tokenStart), 0};
                }
                // depth is the number of open elements: 0 when the root starts, 1 when a child of
                // the root starts. A report element nested deeper is not indexed.
                ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                // Lowered before the test, so a closing report is recognised at the same depth 1
                // at which it was opened.
                --depth;
                if (depth == 1 && xml.name() == QLatin1String("report")) {
                    // The search starts one character back because the reader may already stand
                    // just past the closing bracket. With the bracket at 99 and the offset at 100,
                    // it is found at 99 and end becomes 100.
                    current.end = d->m_text.indexOf(QLatin1Char('>'), qMax<qsizetype>(xml.characterOffset() - 1, 0)) + 1;
                    d->m_entries.append(current);
                }
            }
            tokenStart = xml.characterOffset();
        }
        // atEnd() is also true after a parse error, so the end of the loop does not yet mean
        // success.
        if (xml.hasError())
            throw ReportError(ReportErr::BadDefinitionFile,
                              QStringLiteral("Fajl definicije izveštaja nije ispravan XML (red %1, kolona %2): %3")
                                  .arg(xml.lineNumber())
                                  .arg(xml.columnNumber())
                                  .arg(xml.errorString()));
        if (!root)
            throw ReportError(ReportErr::BadDefinitionFile, QStringLiteral("Fajl nije definicija izveštaja: ") + path);
        return d;
    }

    QStringList names() const
    {
        QStringList out;
        for (const Entry &e : m_entries)
            out << e.name;
        return out;
    }

    // The first report of that name (in any letter case), or a null element.
    QDomElement report(const QString &name) const
    {
        // One definition can be shared by several callers through parsedDefinition, and a lookup
        // may add to m_built, so search and building are both done under the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const Entry &e = m_entries.at(i);
            if (e.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // The element returned is a handle into the kept document, not a copy. Changing it
            // would change what later loads see, so treat it as read-only.
            auto it = m_built.constFind(i);
            if (it != m_built.cend())
                return it->documentElement();
            QDomDocument doc;
            // Only this report's slice is parsed. If it fails, the null element is treated by the
            // callers like an unknown name, and nothing is kept.
            if (!doc.setContent(QStringView(m_text).mid(e.start, e.end - e.start).toString()))
                return {};
            m_built.insert(i, doc);
            return doc.documentElement();
        }
        return {};
    }

private:
    QString m_text;
    QList<Entry> m_entries;
    mutable std::mutex m_lock;
    mutable QHash<qsizetype, QDomDocument> m_built;
};

// Returns the kept index while size and both times match, else reads the file again. The lock is
// not held during the read, so two threads may read the same file at once; the later insert then
// replaces the earlier, and both results stay usable through their shared pointers.
std::shared_ptr<IndexedDefinition> parsedDefinition(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        throw ReportError(ReportErr::BadDefinitionFile, QStringLiteral("Ne postoji fajl definicije izveštaja: ") + path);
    struct Kept {
        qint64 size;
        QDateTime modified, changed;
        std::shared_ptr<IndexedDefinition> def;
    };
    static std::mutex lock;
    static QHash<QString, Kept> kept;
    const QString key = fi.absoluteFilePath();
    // Taken before the read: if the file changes while it is being read, the kept values are the
    // old ones, and a later call sees the difference and reads it again.
    const qint64 size = fi.size();
    const QDateTime modified = fi.lastModified(), changed = fi.metadataChangeTime();
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = kept.constFind(key);
        if (it != kept.cend() && it->size == size && it->modified == modified && it->changed == changed)
            return it->def;
    }
    auto def = IndexedDefinition::read(path);
    std::lock_guard<std::mutex> guard(lock);
    // Emptying the table drops only its own references; a Reader still at work keeps its
    // definition alive through m_def.
    if (kept.size() >= 8)
        kept.clear();   // a few files at a time are ever in use
    kept.insert(key, Kept{size, modified, changed, def});
    return def;
}

// Reads reports of one definition file; the constructor throws if the file is missing or not
// well-formed. load() reaches itself through readSection, fillSection and readField when a field
// names a subreport, and the same loading set goes along the whole chain.
class Reader {
public:
    explicit Reader(const QString &path) : m_path(path), m_dir(QFileInfo(path).absolutePath()), m_def(parsedDefinition(path)) {}

    QStringList names() const { return m_def->names(); }

    std::shared_ptr<Report> load(const QString &name, QSet<QString> &loading)
    {
        QDomElement re = find(name);
        if (re.isNull())
            throw ReportError(ReportErr::NoSuchReport, QStringLiteral("Izveštaj '%1' ne postoji u fajlu %2").arg(name, m_path));
        const QString key = name.toLower();
        // loading holds the reports now being read. If A has subreport B and B has subreport a,
        // the third call finds "a" in {a, b} and throws instead of recursing without end. The key
        // is in lower case because find() ignores case too.
        if (loading.contains(key))
            badScript(QStringLiteral("Izveštaj '%1' sadrži samog sebe kao podizveštaj").arg(name));
        loading.insert(key);
        auto r = std::make_shared<Report>();
        r->name = re.attribute(QStringLiteral("name"));
        r->sourceFile = m_path;
        checkAttributes(re, {"name", "title", "font", "size"});
        r->title = re.attribute(QStringLiteral("title"));
        FontSpec baseFont;
        if (re.hasAttribute(QStringLiteral("font"))) baseFont.family = re.attribute(QStringLiteral("font"));
        if (re.hasAttribute(QStringLiteral("size"))) baseFont.size = number(re, "size", 9);
        // A4 holds until a page element says otherwise.
        r->page.applyPaper(9);

        // Groups first: section indexes depend on them.
        for (QDomElement e = re.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.tagName() != QLatin1String("group"))
                continue;
            checkAttributes(e, {"name", "expr", "order", "keepTogether"});
            Group g;
            g.name = e.attribute(QStringLiteral("name"));
            g.expr = expression(e.attribute(QStringLiteral("expr")), e);
            g.descending = e.attribute(QStringLiteral("order")).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
            g.keepTogether = flag(e, "keepTogether", false);
            // A group without a name goes by the text of its expression, so sections and running
            // fields can still refer to it.
            if (g.name.isEmpty())
                g.name = g.expr.text();
            r->groups.append(g);
        }
        // Five fixed slots, a header and a footer for each group, and two carry sections: with two
        // groups 5 + 4 + 2 = 11. The size must be final here, because readSection holds a
        // reference to a slot while it reads, and resizing could leave it dangling.
        r->sections.resize(size_t(5 + 2 * r->groups.size() + 2));
        for (int i = 0; i < r->sectionCount(); ++i)
            r->sections[size_t(i)].index = i;

        // The groups are already complete, so a group written after the sections that use it works
        // too.
        for (QDomElement e = re.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString tag = e.tagName();
            if (tag == QLatin1String("group")) {
                continue;
            } else if (tag == QLatin1String("page")) {
                readPage(e, r->page);
            } else if (tag == QLatin1String("data")) {
                readData(e, r->data);
            } else if (tag == QLatin1String("background")) {
                checkAttributes(e, {"picture"});
                r->backgroundPath = resolve(e.attribute(QStringLiteral("picture")));
                r->background.load(r->backgroundPath);
            } else if (tag == QLatin1String("section")) {
                readSection(e, *r, baseFont, loading);
            } else {
                badScript(QStringLiteral("Nedozvoljen element <%1> u izveštaju '%2'").arg(tag, name));
            }
            checkNoText(e);
        }
        // Taken out again so that two fields side by side may use the same subreport; only nesting
        // is refused.
        loading.remove(key);
        return r;
    }

private:
    QDomElement find(const QString &name) const { return m_def->report(name); }

    // Relative picture paths are taken from the folder of the definition file, not from the
    // working directory. An empty name stays empty.
    QString resolve(const QString &file) const
    {
        if (file.isEmpty() || QFileInfo(file).isAbsolute())
            return file;
        return QDir(m_dir).filePath(file);
    }

    // An unknown attribute is an error, so a misspelt one is reported instead of silently leaving
    // the default in place. A new attribute must also be added to the list its reader passes in.
    void checkAttributes(const QDomElement &e, std::initializer_list<const char *> allowed) const
    {
        const QDomNamedNodeMap attrs = e.attributes();
        for (int i = 0; i < attrs.count(); ++i) {
            const QString n = attrs.item(i).nodeName();
            bool ok = false;
            for (const char *a : allowed)
                if (n == QLatin1String(a))
                    ok = true;
            if (!ok)
                badScript(QStringLiteral("Nedozvoljen atribut '%1' elementa <%2>").arg(n, e.tagName()));
        }
    }

    // Looks only at text directly inside the element, so each level needs a call of its own; white
    // space used for indenting is accepted.
    void checkNoText(const QDomElement &e) const
    {
        for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling())
            if ((n.isText() || n.isCDATASection()) && !n.nodeValue().trimmed().isEmpty())
                badScript(QStringLiteral("Element <%1> ne sme da sadrži tekst (skriptovi nisu dozvoljeni)").arg(e.tagName()));
    }

    // The largest number a definition may give (in twips: over 17 km).
    static constexpr double NajveciBroj = 1e9;
    static double number(const QDomElement &e, const char *attr, double def)
    {
        const QString t = e.attribute(QLatin1String(attr));
        if (t.isEmpty())
            return def;
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok)
            badScript(QStringLiteral("Atribut '%1' elementa <%2> nije broj: %3").arg(QLatin1String(attr), e.tagName(), t));
        // "nan", "inf" and numbers past any page pass the parse, then pass
        // every comparison of the layout and make it slow or wrong.
        if (!std::isfinite(v) || std::fabs(v) > NajveciBroj)
            badScript(QStringLiteral("Atribut '%1' elementa <%2> nije konačan broj do %3: %4")
                          .arg(QLatin1String(attr), e.tagName(), QString::number(NajveciBroj, 'f', 0), t));
        return v;
    }
    // Rounds half away from zero, so 14.5 becomes 15. The limit in number() keeps the result
    // within an int. Counts and codes, such as columns and paper, are read through it too.
    static int twips(const QDomElement &e, const char *attr, int def) { return int(std::lround(number(e, attr, def))); }
    // The default applies only to a missing or empty attribute; a word outside the accepted ones
    // is an error rather than false.
    static bool flag(const QDomElement &e, const char *attr, bool def)
    {
        const QString t = e.attribute(QLatin1String(attr)).toLower();
        if (t.isEmpty()) return def;
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes")) return true;
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no")) return false;
        badScript(QStringLiteral("Atribut '%1' elementa <%2> mora biti true ili false").arg(QLatin1String(attr), e.tagName()));
    }
    // The parser gets only the text, so its error is thrown again with the element and its name
    // added, to show where the expression stands.
    static Expression expression(const QString &text, const QDomElement &e)
    {
        try {
            return Expression::parse(text);
        } catch (const ReportError &err) {
            throw ReportError(ReportErr::BadScript,
                              QStringLiteral("%1 (element <%2> '%3')").arg(err.description(), e.tagName(), e.attribute(QStringLiteral("name"))));
        }
    }

    void readPage(const QDomElement &e, PageSetup &p) const
    {
        checkAttributes(e, {"paper", "orientation", "width", "height", "left", "top", "right", "bottom", "columns", "columnSpacing",
                            "columnOrder"});
        const int code = twips(e, "paper", 9);
        // A known code has its size written straight into p by the test itself. The width and
        // height attributes are read only with 256, where both must be greater than zero.
        if (code != 256 && !PageSetup::paperDimensions(code, &p.width, &p.height))
            badScript(QStringLiteral("Nepoznat format papira %1").arg(code));
        p.paperSize = code;
        if (code == 256) {
            p.width = twips(e, "width", 0);
            p.height = twips(e, "height", 0);
            if (p.width <= 0 || p.height <= 0)
                badScript(QStringLiteral("Papir 256 traži širinu i visinu"));
        }
        const QString o = e.attribute(QStringLiteral("orientation"), QStringLiteral("portrait")).toLower();
        if (o != QLatin1String("portrait") && o != QLatin1String("landscape"))
            badScript(QStringLiteral("Orijentacija mora biti portrait ili landscape"));
        // Only the flag is set; width and height stay as given for the paper and are not swapped
        // here.
        p.landscape = o == QLatin1String("landscape");
        p.marginLeft = twips(e, "left", p.marginLeft);
        p.marginTop = twips(e, "top", p.marginTop);
        p.marginRight = twips(e, "right", p.marginRight);
        p.marginBottom = twips(e, "bottom", p.marginBottom);
        p.columns = twips(e, "columns", 1);
        if (p.columns < 1 || p.columns > 20)
            badScript(QStringLiteral("Broj kolona mora biti od 1 do 20"));
        p.columnSpacing = twips(e, "columnSpacing", 0);
        const QString order = e.attribute(QStringLiteral("columnOrder"), QStringLiteral("down")).toLower();
        if (order != QLatin1String("down") && order != QLatin1String("across"))
            badScript(QStringLiteral("Redoslijed kolona mora biti down ili across"));
        p.columnsAcross = order == QLatin1String("across");
    }

    void readData(const QDomElement &e, DataSpec &d) const
    {
        checkAttributes(e, {"table", "sql", "sort"});
        d.table = e.attribute(QStringLiteral("table"));
        d.sql = e.attribute(QStringLiteral("sql")).trimmed();
        if (!d.table.isEmpty() && !d.sql.isEmpty())
            badScript(QStringLiteral("Izvor podataka je tabela ili upit, ne oba"));
        // statement() joins the table name into the SQL as it stands, so only a plain identifier
        // passes; a name with a space or a dot is refused.
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!d.table.isEmpty() && !ident.match(d.table).hasMatch())
            badScript(QStringLiteral("Neispravno ime tabele: ") + d.table);
        if (!d.sql.isEmpty()) {
            const QString up = d.sql.toUpper();
            if (!up.startsWith(QLatin1String("SELECT")) && !up.startsWith(QLatin1String("WITH")))
                badScript(QStringLiteral("Upit izveštaja mora biti SELECT"));
            // Follows the same quoting rule as statement(). A name used twice is listed twice:
            // :Od, :Do and :Od again give three entries for three ? marks. A semicolon outside
            // quotes is refused even at the very end.
            bool inQuote = false;
            for (int i = 0; i < d.sql.size(); ++i) {
                const QChar c = d.sql.at(i);
                if (c == QLatin1Char('\'')) inQuote = !inQuote;
                if (!inQuote && c == QLatin1Char(';'))
                    badScript(QStringLiteral("Upit izveštaja sme imati samo jednu naredbu"));
                if (!inQuote && c == QLatin1Char(':') && i + 1 < d.sql.size()
                    && (d.sql.at(i + 1).isLetter() || d.sql.at(i + 1) == QLatin1Char('_'))) {
                    int j = i + 1;
                    while (j < d.sql.size() && (d.sql.at(j).isLetterOrNumber() || d.sql.at(j) == QLatin1Char('_')))
                        ++j;
                    d.sqlParams << d.sql.mid(i + 1, j - i - 1);
                    i = j - 1;
                }
                // A ? written by hand would take a place among those that statement() puts in and
                // shift the names after it.
                if (!inQuote && c == QLatin1Char('?'))
                    badScript(QStringLiteral("Parametri upita se pišu kao :Ime"));
            }
        }
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            badScript(QStringLiteral("Nedozvoljen element <%1> u izvoru podataka").arg(c.tagName()));
        try {
            d.sort = parseSortList(e.attribute(QStringLiteral("sort")));
        } catch (const ReportError &err) {
            badScript(err.description() + QStringLiteral(" (sort)"));
        }
    }

    // Slots 0 to 4 are fixed and must agree with the names in defaultSectionName. Kinds are
    // compared exactly, group names without regard to case. The groups must already be read; e
    // serves only for the error text.
    static int sectionIndexOf(const QString &kind, const QString &group, const Report &r, const QDomElement &e)
    {
        if (kind == QLatin1String("detail")) return 0;
        if (kind == QLatin1String("reportHeader")) return 1;
        if (kind == QLatin1String("reportFooter")) return 2;
        if (kind == QLatin1String("pageHeader")) return 3;
        if (kind == QLatin1String("pageFooter")) return 4;
        if (kind == QLatin1String("carryHeader")) return r.carryHeaderIndex();
        if (kind == QLatin1String("carryFooter")) return r.carryFooterIndex();
        if (kind == QLatin1String("groupHeader") || kind == QLatin1String("groupFooter")) {
            for (int g = 0; g < r.groups.size(); ++g)
                if (r.groups.at(g).name.compare(group, Qt::CaseInsensitive) == 0)
                    return kind == QLatin1String("groupHeader") ? Report::groupHeaderIndex(g) : Report::groupFooterIndex(g);
            badScript(QStringLiteral("Sekcija se odnosi na nepostojeću grupu '%1'").arg(group));
        }
        badScript(QStringLiteral("Nepoznata vrsta sekcije '%1' (%2)").arg(kind, e.attribute(QStringLiteral("name"))));
    }

    void readSection(const QDomElement &e, Report &r, const FontSpec &baseFont, QSet<QString> &loading)
    {
        const int idx = sectionIndexOf(e.attribute(QStringLiteral("kind")), e.attribute(QStringLiteral("group")), r, e);
        Section &s = r.section(idx);
        // present tells a defined slot from one merely set aside, so a second section of the same
        // kind, or for the same group, is caught here.
        if (s.present)
            badScript(QStringLiteral("Sekcija '%1' je definisana dva puta").arg(e.attribute(QStringLiteral("kind"))));
        s.present = true;
        if (!e.hasAttribute(QStringLiteral("from"))) {
            fillSection(e, r, s, baseFont, loading);
            return;
        }
        // A shared section (letterhead, signatures) kept once in another report of the file.
        checkAttributes(e, {"kind", "group", "from", "section", "name"});
        const QString fromReport = e.attribute(QStringLiteral("from")), fromSection = e.attribute(QStringLiteral("section"));
        const QDomElement source = find(fromReport);
        if (source.isNull())
            badScript(QStringLiteral("Izveštaj '%1' iz kog se uzima sekcija ne postoji").arg(fromReport));
        QDomElement found;
        // Compares the name attribute only; a section's default name is not considered. The search
        // goes on to the end, so the last match is used.
        for (QDomElement c = source.firstChildElement(QStringLiteral("section")); !c.isNull(); c = c.nextSiblingElement(QStringLiteral("section")))
            if (c.attribute(QStringLiteral("name")).compare(fromSection, Qt::CaseInsensitive) == 0)
                found = c;
        if (found.isNull())
            badScript(QStringLiteral("Izveštaj '%1' nema sekciju '%2'").arg(fromReport, fromSection));
        // One step of borrowing is allowed, which also rules out sections that borrow from each
        // other in a circle.
        if (found.hasAttribute(QStringLiteral("from")))
            badScript(QStringLiteral("Sekcija '%1' izveštaja '%2' je i sama preuzeta").arg(fromSection, fromReport));
        // The shared section keeps its own report's type face.
        FontSpec font;
        if (source.hasAttribute(QStringLiteral("font"))) font.family = source.attribute(QStringLiteral("font"));
        if (source.hasAttribute(QStringLiteral("size"))) font.size = number(source, "size", 9);
        // The source supplies the element and the font, but r is this report, so a running field
        // in the shared section must name a group that exists here.
        fillSection(found, r, s, font, loading);
        // Here it is this report's section: named as its kind (the report window finds "PageHeader").
        s.name = e.attribute(QStringLiteral("name"), defaultSectionName(r, s.index));
    }

    // Once the fixed and carry slots are ruled out, the rest belong to groups, numbered from zero
    // with the header on the odd slot: 5 gives Group0Header, and with two groups 8 gives (8 - 5) /
    // 2 = 1, Group1Footer.
    static QString defaultSectionName(const Report &r, int idx)
    {
        static const char *const names[] = {"Detail", "ReportHeader", "ReportFooter", "PageHeader", "PageFooter"};
        if (idx < 5)
            return QLatin1String(names[idx]);
        if (idx == r.carryHeaderIndex())
            return QStringLiteral("CarryHeader");
        if (idx == r.carryFooterIndex())
            return QStringLiteral("CarryFooter");
        return QStringLiteral("Group%1%2").arg((idx - 5) / 2).arg(idx % 2 ? "Header" : "Footer");
    }

    void fillSection(const QDomElement &e, Report &r, Section &s, const FontSpec &baseFont, QSet<QString> &loading)
    {
        checkAttributes(e, {"kind", "group", "name", "height", "visible", "break", "visibleIf", "keepTogether", "keepWithNext", "repeat"});
        // load() checks only the element that stands in the report itself, so a borrowed section
        // needs its own check here.
        checkNoText(e);
        s.name = e.attribute(QStringLiteral("name"), defaultSectionName(r, s.index));
        s.height = twips(e, "height", 0);
        s.visible = flag(e, "visible", true);
        if (e.hasAttribute(QStringLiteral("visibleIf")))
            s.visibleIf = expression(e.attribute(QStringLiteral("visibleIf")), e);
        s.keepTogether = flag(e, "keepTogether", false);
        s.keepWithNext = flag(e, "keepWithNext", false);
        s.repeat = flag(e, "repeat", false);
        const QString br = e.attribute(QStringLiteral("break")).toLower();
        if (!br.isEmpty() && br != QLatin1String("before") && br != QLatin1String("after") && br != QLatin1String("none"))
            badScript(QStringLiteral("Atribut break mora biti before, after ili none"));
        // A missing attribute and none both leave the two flags off.
        s.breakBefore = br == QLatin1String("before");
        s.breakAfter = br == QLatin1String("after");
        for (QDomElement f = e.firstChildElement(); !f.isNull(); f = f.nextSiblingElement()) {
            checkNoText(f);
            auto field = std::make_unique<Field>();
            // Set before readField, which falls back on this family and size when the element
            // gives none.
            field->font = baseFont;
            const QString tag = f.tagName();
            if (tag == QLatin1String("field")) {
                readField(f, *field, r, loading);
            } else if (tag == QLatin1String("line") || tag == QLatin1String("box")) {
                checkAttributes(f, {"name", "left", "top", "width", "height", "pen", "color", "back", "visible", "visibleIf"});
                field->kind = tag == QLatin1String("line") ? FieldKind::Line : FieldKind::Box;
                field->name = f.attribute(QStringLiteral("name"));
                readGeometry(f, *field);
                field->border = twips(f, "pen", 15);
                if (f.hasAttribute(QStringLiteral("color"))) field->foreColor = color(f, "color");
                if (f.hasAttribute(QStringLiteral("back"))) field->backColor = color(f, "back");
                field->visible = flag(f, "visible", true);
                if (f.hasAttribute(QStringLiteral("visibleIf")))
                    field->visibleIf = expression(f.attribute(QStringLiteral("visibleIf")), f);
            } else {
                badScript(QStringLiteral("Nedozvoljen element <%1> u sekciji").arg(tag));
            }
            // The section owns the field from here on; pointers given out by field() are valid
            // only while the field lives.
            s.fields.push_back(std::move(field));
        }
    }

    // field.name must be set before this, since the error text uses it. Left and top may be
    // negative, width and height may not; zero is accepted.
    static void readGeometry(const QDomElement &f, Field &field)
    {
        field.left = twips(f, "left", 0);
        field.top = twips(f, "top", 0);
        field.width = twips(f, "width", 0);
        field.height = twips(f, "height", 0);
        if (field.width < 0 || field.height < 0)
            badScript(QStringLiteral("Polje '%1' ima negativnu veličinu").arg(field.name));
    }

    // Callers first check that the attribute exists, because an empty string is not a valid colour
    // and would throw.
    static QColor color(const QDomElement &e, const char *attr)
    {
        const QColor c = QColor::fromString(e.attribute(QLatin1String(attr)));
        if (!c.isValid())
            badScript(QStringLiteral("Neispravna boja '%1'").arg(e.attribute(QLatin1String(attr))));
        return c;
    }

    void readField(const QDomElement &f, Field &field, const Report &r, QSet<QString> &loading)
    {
        checkAttributes(f, {"name", "left", "top", "width", "height", "text", "expr", "format", "align", "valign",
                            "font", "size", "bold", "italic", "underline", "color", "back", "border", "visible",
                            "canGrow", "wordWrap", "picture", "pictureMode", "subreport", "linkChild", "linkParent", "tag",
                            "visibleIf", "canShrink", "running", "boxes", "boxBorder", "shrinkToFit"});
        field.name = f.attribute(QStringLiteral("name"));
        readGeometry(f, field);
        if (f.hasAttribute(QStringLiteral("text")) && f.hasAttribute(QStringLiteral("expr")))
            badScript(QStringLiteral("Polje '%1' ima i tekst i izraz").arg(field.name));
        field.text = f.attribute(QStringLiteral("text"));
        if (f.hasAttribute(QStringLiteral("expr")))
            field.expr = expression(f.attribute(QStringLiteral("expr")), f);
        field.format = f.attribute(QStringLiteral("format"));
        // One horizontal and one vertical bit are joined: right and middle give 0x2 | 0x80 = 0x82.
        // The values are those of Qt's alignment flags.
        int h = 0x1, v = 0x20;
        const QString a = f.attribute(QStringLiteral("align"), QStringLiteral("left")).toLower();
        if (a == QLatin1String("left")) h = 0x1;
        else if (a == QLatin1String("right")) h = 0x2;
        else if (a == QLatin1String("center")) h = 0x4;
        else if (a == QLatin1String("justify")) h = 0x8;
        else badScript(QStringLiteral("Neispravno poravnanje '%1'").arg(a));
        const QString va = f.attribute(QStringLiteral("valign"), QStringLiteral("top")).toLower();
        if (va == QLatin1String("top")) v = 0x20;
        else if (va == QLatin1String("bottom")) v = 0x40;
        else if (va == QLatin1String("middle")) v = 0x80;
        else badScript(QStringLiteral("Neispravno vertikalno poravnanje '%1'").arg(va));
        field.align = h | v;
        if (f.hasAttribute(QStringLiteral("font"))) field.font.family = f.attribute(QStringLiteral("font"));
        field.font.size = number(f, "size", field.font.size);
        // Also catches a bad size inherited from the report or from a shared section's source, as
        // load() and readSection() do not check this range.
        if (field.font.size <= 0 || field.font.size > 200)
            badScript(QStringLiteral("Neispravna veličina slova polja '%1'").arg(field.name));
        field.font.bold = flag(f, "bold", false);
        field.font.italic = flag(f, "italic", false);
        field.font.underline = flag(f, "underline", false);
        if (f.hasAttribute(QStringLiteral("color"))) field.foreColor = color(f, "color");
        if (f.hasAttribute(QStringLiteral("back"))) field.backColor = color(f, "back");
        field.border = twips(f, "border", 0);
        field.visible = flag(f, "visible", true);
        field.canGrow = flag(f, "canGrow", false);
        field.wordWrap = flag(f, "wordWrap", true);
        field.tag = f.attribute(QStringLiteral("tag"));
        if (f.hasAttribute(QStringLiteral("visibleIf")))
            field.visibleIf = expression(f.attribute(QStringLiteral("visibleIf")), f);
        field.canShrink = flag(f, "canShrink", false);
        field.shrinkToFit = flag(f, "shrinkToFit", false);
        const QString running = f.attribute(QStringLiteral("running"));
        // The word all is tested first, so a group of that name cannot be chosen here. Otherwise
        // running becomes the index of the group; if it still equals NoRunning after the search,
        // no group had that name.
        if (running.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
            field.running = Field::RunningAll;
        } else if (!running.isEmpty()) {
            for (int g = 0; g < r.groups.size(); ++g)
                if (r.groups.at(g).name.compare(running, Qt::CaseInsensitive) == 0)
                    field.running = g;
            if (field.running == Field::NoRunning)
                badScript(QStringLiteral("Polje '%1': running je all ili ime grupe, ne '%2'").arg(field.name, running));
        }
        field.boxes = twips(f, "boxes", 0);
        if (field.boxes < 0 || field.boxes > 200)
            badScript(QStringLiteral("Polje '%1': broj kućica mora biti od 0 do 200").arg(field.name));
        field.boxBorder = flag(f, "boxBorder", true);
        // A picture that cannot be read is not an error; setPictureFile keeps its path and leaves
        // the image empty.
        if (f.hasAttribute(QStringLiteral("picture")))
            field.setPictureFile(resolve(f.attribute(QStringLiteral("picture"))));
        const QString pm = f.attribute(QStringLiteral("pictureMode"), QStringLiteral("zoom")).toLower();
        if (pm == QLatin1String("zoom")) field.pictureMode = PictureMode::Zoom;
        else if (pm == QLatin1String("stretch")) field.pictureMode = PictureMode::Stretch;
        else if (pm == QLatin1String("clip")) field.pictureMode = PictureMode::Clip;
        else badScript(QStringLiteral("Neispravan pictureMode '%1'").arg(pm));
        field.subreportName = f.attribute(QStringLiteral("subreport"));
        if (!field.subreportName.isEmpty()) {
            // The subreport comes from the same file and is read whole, as a Report of its own
            // with its own font and page.
            field.subreport = load(field.subreportName, loading);
            field.linkChild = f.attribute(QStringLiteral("linkChild"));
            if (f.hasAttribute(QStringLiteral("linkParent")))
                field.linkParent = expression(f.attribute(QStringLiteral("linkParent")), f);
            // Both links must be given or both left out; the two isEmpty() results differ when
            // just one is there.
            if (field.linkChild.isEmpty() != field.linkParent.isEmpty())
                badScript(QStringLiteral("Podizveštaj '%1' traži i linkChild i linkParent").arg(field.name));
        }
    }

    QString m_path;
    QString m_dir;
    std::shared_ptr<IndexedDefinition> m_def;
};

} // namespace

// Turns "Datum DESC, Iif(a, b, c)" into two keys. An empty text gives an empty list, and a bad
// expression throws, which readData reports as an error of the sort attribute.
QList<SortKey> parseSortList(const QString &text)
{
    QList<SortKey> out;
    for (QString part : splitTopLevel(text)) {
        SortKey k;
        // White space is required before the word, and the parts arrive trimmed, so a column
        // called Desc standing alone is read as an expression, not as a direction.
        static const QRegularExpression dir(QStringLiteral("\\s+(ASC|DESC)$"), QRegularExpression::CaseInsensitiveOption);
        const auto m = dir.match(part);
        if (m.hasMatch()) {
            k.descending = m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            part = part.left(m.capturedStart());
        }
        k.expr = Expression::parse(part);
        out.append(k);
    }
    return out;
}

// Needs only the index, so no report element is built into a document.
QStringList DefinitionFile::reportNames(const QString &path)
{
    return Reader(path).names();
}

// Each call builds a new Report; only the indexed file is shared. The loading set lives for one
// call, so a name left in it by an exception does not affect the next.
std::shared_ptr<Report> DefinitionFile::load(const QString &path, const QString &reportName)
{
    Reader reader(path);
    QSet<QString> loading;
    return reader.load(reportName, loading);
}

} // namespace kovra::report
