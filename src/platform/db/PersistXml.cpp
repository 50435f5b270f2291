/*
 * Saves a recordset as XML, a schema of fields followed by rows held in attributes, and builds a
 * detached recordset from such text. Saving first settles an attribute name for each field, then
 * writes the rows by their pending state, so that unsaved inserts, updates and deletions survive
 * the round trip. Loading runs a Reader over the stream into plain lists, and only a document that
 * passed its checks is copied into a new recordset. formOf and typeFromForm, like valueText and
 * parseValue, are counterparts and have to change together.
 */
#include "PersistXml.h"

#include "Command.h"
#include "RecordsetPrivate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <cmath>

namespace kovra::db {

namespace {

// The reader compares these URIs, not the prefixes, so a file may bind other prefixes to them.
// write declares the same four constants; changing one makes files saved earlier unreadable or
// misread.
const QString NsSchema = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00C04FB6C7CB");
const QString NsDataType = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString NsRowset = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString NsRow = QStringLiteral("#RowsetSchema");

constexpr long ErrBadFile = -2147467259;   // the provider's "unspecified error" for an unreadable file

// ---- writing

QString escapeAttr(const QString &s)
{
    // write puts attribute values in single quotes, so the apostrophe matters most here: the text
    // 5' would otherwise close its own attribute.
    QString out;
    out.reserve(s.size() + 8);
    for (const QChar ch : s) {
        switch (ch.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // Line breaks and tabs inside attributes would be read back as blanks.
        case '\n': out += QLatin1String("&#xA;"); break;
        case '\r': out += QLatin1String("&#xD;"); break;
        case '\t': out += QLatin1String("&#x9;"); break;
        default:
            if (ch.unicode() < 0x20)
                out += QStringLiteral("&#x%1;").arg(ch.unicode(), 0, 16);   // not allowed in XML 1.0; kept visible
            else
                out += ch;
        }
    }
    return out;
}

// Stricter than XML itself: no colon, which would read as a namespace prefix, and no blank, which
// rs:setnull uses as separator. Names beginning with xml are reserved by the standard. "Iznos_1"
// passes; "Broj računa", "1a" and "XmlId" do not, and write then gives the field a generated name.
bool isXmlName(const QString &n)
{
    if (n.isEmpty())
        return false;
    if (!(n[0].isLetter() || n[0] == QLatin1Char('_')))
        return false;
    for (const QChar ch : n)
        if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('-') || ch == QLatin1Char('.')))
            return false;
    return !n.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

struct TypeForm {
    const char *dtType;
    const char *dbType;   // rs:dbtype or nullptr
    int maxLength;        // 0: the field's defined size
    int precision;        // 0: none
    bool fixed;
    bool isLong;
};

// Types that share a dt:type are told apart by dbType and the two flags: Currency and BigInt are
// both i8, and only the currency mark makes typeFromForm choose Currency. A maxLength of 0 lets
// write use the field's defined size. Types without a case, VarWChar among them, go out as plain
// variable-length strings.
TypeForm formOf(int t)
{
    switch (t) {
    case AdoType::SmallInt: return {"i2", nullptr, 2, 5, true, false};
    case AdoType::Integer: return {"int", nullptr, 4, 10, true, false};
    case AdoType::Single: return {"r4", nullptr, 4, 7, true, false};
    case AdoType::Double: return {"float", nullptr, 8, 15, true, false};
    case AdoType::Currency: return {"i8", "currency", 8, 19, true, false};
    case AdoType::Date: return {"dateTime", "variantdate", 16, 0, true, false};
    case AdoType::DBDate: return {"date", nullptr, 6, 0, true, false};
    case AdoType::DBTime: return {"time", nullptr, 6, 0, true, false};
    case AdoType::DBTimeStamp: return {"dateTime", "timestamp", 16, 19, true, false};
    case AdoType::Boolean: return {"boolean", nullptr, 2, 0, true, false};
    case AdoType::TinyInt: return {"i1", nullptr, 1, 3, true, false};
    case AdoType::UnsignedTinyInt: return {"ui1", nullptr, 1, 3, true, false};
    case AdoType::UnsignedSmallInt: return {"ui2", nullptr, 2, 5, true, false};
    case AdoType::UnsignedInt: return {"ui4", nullptr, 4, 10, true, false};
    case AdoType::BigInt: return {"i8", nullptr, 8, 19, true, false};
    case AdoType::UnsignedBigInt: return {"ui8", nullptr, 8, 20, true, false};
    case AdoType::Decimal: return {"number", "decimal", 19, 28, true, false};
    case AdoType::Numeric: case AdoType::VarNumeric: return {"number", "numeric", 19, 28, true, false};
    case AdoType::Guid: return {"uuid", nullptr, 16, 0, true, false};
    case AdoType::Char: return {"string", "str", 0, 0, true, false};
    case AdoType::WChar: return {"string", nullptr, 0, 0, true, false};
    case AdoType::VarChar: return {"string", "str", 0, 0, false, false};
    case AdoType::LongVarChar: return {"string", "str", 1073741823, 0, false, true};
    case AdoType::LongVarWChar: return {"string", nullptr, 1073741823, 0, false, true};
    case AdoType::Binary: case AdoType::VarBinary: return {"bin.hex", nullptr, 0, 0, false, false};
    case AdoType::LongVarBinary: return {"bin.hex", nullptr, 1073741823, 0, false, true};
    default: return {"string", nullptr, 0, 0, false, false};
    }
}

// The text must not depend on the workstation's locale, since the file may be read on another one:
// dates go through the C locale and QString::number writes a decimal point. Nulls do not arrive
// here from write, because rowText leaves them out.
QString valueText(const kovra::Value &v, int type)
{
    const QLocale c = QLocale::c();
    switch (type) {
    case AdoType::Currency: case AdoType::Decimal: case AdoType::Numeric: case AdoType::VarNumeric:
        if (v.kind() == kovra::Value::Kind::Money)
            return v.toMoney().toPlainString();
        if (v.kind() == kovra::Value::Kind::Double)
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        return v.toString();
    case AdoType::Single: case AdoType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case AdoType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case AdoType::Date: case AdoType::DBTimeStamp:
        return c.toString(v.toDateTime(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case AdoType::DBDate:
        return c.toString(v.toDate(), QStringLiteral("yyyy-MM-dd"));
    case AdoType::DBTime:
        return c.toString(v.toDateTime().time(), QStringLiteral("HH:mm:ss"));
    default:
        // The field's type does not decide alone: a date or money value held in, say, a string
        // field still gets its fixed form rather than the general conversion.
        if (v.isDate())
            return c.toString(v.toDateTime(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (v.kind() == kovra::Value::Kind::Money)
            return v.toMoney().toPlainString();
        return v.toString();
    }
}

// ---- reading

int typeFromForm(const QString &dt, const QString &dbType, bool fixed, bool isLong)
{
    // Both marks are lower-cased first, so dateTime, as formOf writes it, matches "datetime" here.
    // Besides the names formOf writes, i4, r8, dateTime.tz, time.tz, fixed.14.4 and bin.base64 are
    // understood.
    const QString t = dt.toLower();
    const QString db = dbType.toLower();
    if (t == QLatin1String("i2")) return AdoType::SmallInt;
    if (t == QLatin1String("int") || t == QLatin1String("i4")) return AdoType::Integer;
    if (t == QLatin1String("r4")) return AdoType::Single;
    if (t == QLatin1String("float") || t == QLatin1String("r8")) return AdoType::Double;
    if (t == QLatin1String("i8")) return db == QLatin1String("currency") ? AdoType::Currency : AdoType::BigInt;
    if (t == QLatin1String("datetime") || t == QLatin1String("datetime.tz"))
        return db == QLatin1String("timestamp") ? AdoType::DBTimeStamp : AdoType::Date;
    if (t == QLatin1String("date")) return AdoType::DBDate;
    if (t == QLatin1String("time") || t == QLatin1String("time.tz")) return AdoType::DBTime;
    if (t == QLatin1String("boolean")) return AdoType::Boolean;
    if (t == QLatin1String("i1")) return AdoType::TinyInt;
    if (t == QLatin1String("ui1")) return AdoType::UnsignedTinyInt;
    if (t == QLatin1String("ui2")) return AdoType::UnsignedSmallInt;
    if (t == QLatin1String("ui4")) return AdoType::UnsignedInt;
    if (t == QLatin1String("ui8")) return AdoType::UnsignedBigInt;
    if (t == QLatin1String("number") || t == QLatin1String("fixed.14.4"))
        return db == QLatin1String("decimal") ? AdoType::Decimal
             : db == QLatin1String("currency") ? AdoType::Currency : AdoType::Numeric;
    if (t == QLatin1String("uuid")) return AdoType::Guid;
    if (t == QLatin1String("bin.hex") || t == QLatin1String("bin.base64"))
        return isLong ? AdoType::LongVarBinary : (fixed ? AdoType::Binary : AdoType::VarBinary);
    // An unknown dt:type ends up here and is treated as text. Long outranks fixed: a field marked
    // with both becomes a long type.
    const bool ansi = db == QLatin1String("str");
    if (isLong)
        return ansi ? AdoType::LongVarChar : AdoType::LongVarWChar;
    if (fixed)
        return ansi ? AdoType::Char : AdoType::WChar;
    return ansi ? AdoType::VarChar : AdoType::VarWChar;
}

bool storeAsDouble(const QString &text, kovra::Value *out)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    *out = kovra::Value(d);
    return ok && std::isfinite(d);
}

// Turns an attribute's text into a value of the field's type. False means the text does not fit,
// and readRow then refuses the whole file; *out must not be used in that case, as some branches
// have filled it already.
bool parseValue(const QString &text, int type, kovra::Value *out)
{
    const QLocale c = QLocale::c();
    switch (type) {
    case AdoType::Currency: case AdoType::Decimal: case AdoType::Numeric: case AdoType::VarNumeric: {
        // Money is tried first, a double second. Text beyond the range of money is refused for
        // Currency but kept as a double for the other decimal types.
        std::optional<kovra::Money> m;
        try {
            m = kovra::Money::parse(text, c);
        } catch (const kovra::MoneyOverflow &) {
            return type != AdoType::Currency && storeAsDouble(text, out);   // past the range of money
        }
        if (m) {
            *out = kovra::Value(*m);
            return true;
        }
        bool ok = false;
        const double d = text.toDouble(&ok);
        *out = kovra::Value(d);
        return ok;
    }
    case AdoType::Single: case AdoType::Double: {
        bool ok = false;
        *out = kovra::Value(text.trimmed().toDouble(&ok));
        return ok;
    }
    case AdoType::SmallInt: case AdoType::Integer: case AdoType::TinyInt: case AdoType::UnsignedTinyInt:
    case AdoType::UnsignedSmallInt: case AdoType::UnsignedInt: case AdoType::BigInt: case AdoType::UnsignedBigInt: {
        bool ok = false;
        *out = kovra::Value(qlonglong(text.trimmed().toLongLong(&ok)));
        return ok;
    }
    case AdoType::Boolean: {
        const QString t = text.trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("-1"))
            *out = kovra::Value(true);
        else if (t == QLatin1String("false") || t == QLatin1String("0"))
            *out = kovra::Value(false);
        else
            return false;
        return true;
    }
    case AdoType::Date: case AdoType::DBTimeStamp: case AdoType::DBDate: {
        const QString t = text.trimmed();
        // Ten characters is the length of yyyy-MM-dd, so 2024-05-01 is a date without time; any
        // other length goes to the full date and time parse.
        if (t.size() == 10) {
            const QDate d = QDate::fromString(t, Qt::ISODate);
            *out = kovra::Value(d);
            return d.isValid();
        }
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            return false;
        // An offset in the text is dropped, not converted: 2024-05-01T10:00:00+02:00 stays 10:00.
        dt = QDateTime(dt.date(), dt.time());   // wall-clock time as written
        *out = kovra::Value(dt);
        return true;
    }
    case AdoType::DBTime: {
        // A time alone is stored on 30 December 1899, day zero of the OLE date type.
        const QTime tm = QTime::fromString(text.trimmed(), Qt::ISODate);
        if (!tm.isValid())
            return false;
        *out = kovra::Value(QDateTime(QDate(1899, 12, 30), tm));
        return true;
    }
    default:
        *out = kovra::Value(text);
        return true;
    }
}


// Pull parser that fills m_fields, m_keyColumns and m_rows, which PersistXml::read takes over
// afterwards. The read methods are entered on the start tag of their element and must leave at its
// end tag, or the loops over siblings lose their place. One object reads one document: run is
// called once, and the first problem ends it by throwing through bad.
class Reader {
public:
    Reader(QIODevice &in, QString name) : m_xml(&in), m_name(std::move(name)) {}

    void run()
    {
        // A document type could declare entities that the reader would
        // expand into values: it is refused wherever it stands and in
        // whatever encoding the file is, before the first element.
        bool root = false;
        while (!root && !m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                bad(QStringLiteral("datoteka deklariše tip dokumenta (DOCTYPE)"));
            case QXmlStreamReader::StartElement:
                root = true;
                break;
            default:
                break;
            }
        }
        // The loop also ends on a syntax error or at the end of an empty stream, and both leave
        // root false.
        if (!root)
            bad(QStringLiteral("datoteka je prazna ili nije XML"));
        if (m_xml.name() != QLatin1String("xml"))
            bad(QStringLiteral("koren nije <xml>"));
        bool haveSchema = false, haveData = false;
        // The schema has to come before the data, because rows can be decoded only with the field
        // names and types at hand. Unknown sections are skipped whole. Several rs:data sections
        // are allowed; their rows are appended in turn.
        while (m_xml.readNextStartElement()) {
            if (m_xml.namespaceUri() == NsSchema && m_xml.name() == QLatin1String("Schema")) {
                // Rows already read follow the first description; a second
                // one would leave them shorter than the fields.
                if (haveSchema)
                    bad(QStringLiteral("drugi opis polja (s:Schema)"));
                readSchema();
                haveSchema = true;
            } else if (m_xml.namespaceUri() == NsRowset && m_xml.name() == QLatin1String("data")) {
                if (!haveSchema)
                    bad(QStringLiteral("podaci pre opisa polja"));
                readData();
                haveData = true;
            } else {
                m_xml.skipCurrentElement();
            }
        }
        // readNextStartElement returns false both at an end tag and on a syntax error, and the
        // loops above do not tell them apart. Without this check a file cut off among its rows
        // would load as a shorter table.
        if (m_xml.hasError())
            bad(m_xml.errorString());
        if (!haveSchema)
            bad(QStringLiteral("nema opisa polja (s:Schema)"));
        (void)haveData;
        // Every row holds one value per field, whatever the file said.
        for (const FileRow &r : m_rows) {
            if (r.v.size() != m_fields.size())
                bad(QStringLiteral("red nema vrednost za svako polje"));
            for (const auto &ch : r.changed)
                if (ch.first < 0 || ch.first >= m_fields.size())
                    bad(QStringLiteral("red menja nepostojece polje"));
        }
    }

    // In file order. m_byAttr, a row's values and its changes all refer to fields by index into
    // this list, so nothing may be removed or moved once rows are being read.
    QList<FieldInfo> m_fields;
    // From attribute name, not field name, to index: the two differ when rs:name gives the field's
    // real name. The lookup is case-sensitive.
    QHash<QString, int> m_byAttr;
    QList<QString> m_keyColumns;
    // A row as the file gives it.
    struct FileRow {
        QList<kovra::Value> v;
        Changes changed;
        RowStatus status = RowStatus::Unchanged;
        // Keeps the first old value recorded for a field, so a later change to the same field
        // cannot replace the original with an intermediate value.
        void note(int i, const kovra::Value &old)
        {
            if (!findChange(changed, i))
                changed.append({i, old});
        }
    };
    std::vector<FileRow> m_rows;

private:
    [[noreturn]] void bad(const QString &why) const
    {
        throw kovra::Error(ErrBadFile, QStringLiteral("Datoteka %1 nije ispravan zapis tabele (red %2): %3")
                                           .arg(m_name)
                                           .arg(m_xml.lineNumber())
                                           .arg(why));
    }

    void readSchema()
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.namespaceUri() == NsSchema && m_xml.name() == QLatin1String("ElementType")) {
                // Children other than AttributeType, such as the s:extends element that write
                // adds, are skipped.
                while (m_xml.readNextStartElement()) {
                    if (m_xml.namespaceUri() == NsSchema && m_xml.name() == QLatin1String("AttributeType"))
                        readAttributeType();
                    else
                        m_xml.skipCurrentElement();
                }
            } else {
                m_xml.skipCurrentElement();
            }
        }
        if (m_fields.isEmpty())
            bad(QStringLiteral("opis ne sadrži nijedno polje"));
    }

    void readAttributeType()
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        const QString attrName = a.value(QString(), QStringLiteral("name")).toString();
        if (attrName.isEmpty())
            bad(QStringLiteral("polje bez imena"));
        FieldInfo f;
        const QString display = a.value(NsRowset, QStringLiteral("name")).toString();
        f.name = display.isEmpty() ? attrName : display;
        f.baseTable = a.value(NsRowset, QStringLiteral("basetable")).toString();
        f.baseColumn = a.value(NsRowset, QStringLiteral("basecolumn")).toString();
        const QString nullable = a.value(NsRowset, QStringLiteral("nullable")).toString();
        const bool writeUnknown = a.value(NsRowset, QStringLiteral("writeunknown")).toString() == QLatin1String("true");
        const bool key = a.value(NsRowset, QStringLiteral("keycolumn")).toString() == QLatin1String("true");
        // One of three marks is enough to make the field writable: rs:writeunknown, rs:write or a
        // base column. Only a field with none of them is read-only.
        f.readOnly = !writeUnknown && f.baseColumn.isEmpty()
                     && a.value(NsRowset, QStringLiteral("write")).toString() != QLatin1String("true");
        f.nullable = nullable == QLatin1String("true");
        QString dt = QStringLiteral("string"), dbType;
        bool fixed = false, isLong = false, maybeNullSeen = false;
        int maxLength = 0;
        // dt:type may sit on the AttributeType itself or on its s:datatype child.
        auto take = [&](const QXmlStreamAttributes &x) {
            if (x.hasAttribute(NsDataType, QStringLiteral("type")))
                dt = x.value(NsDataType, QStringLiteral("type")).toString();
            if (x.hasAttribute(NsRowset, QStringLiteral("dbtype")))
                dbType = x.value(NsRowset, QStringLiteral("dbtype")).toString();
            if (x.hasAttribute(NsDataType, QStringLiteral("maxLength")))
                maxLength = x.value(NsDataType, QStringLiteral("maxLength")).toInt();
            if (x.hasAttribute(NsRowset, QStringLiteral("fixedlength")))
                fixed = x.value(NsRowset, QStringLiteral("fixedlength")).toString() == QLatin1String("true");
            if (x.hasAttribute(NsRowset, QStringLiteral("long")))
                isLong = x.value(NsRowset, QStringLiteral("long")).toString() == QLatin1String("true");
            if (x.hasAttribute(NsRowset, QStringLiteral("maybenull"))) {
                maybeNullSeen = true;
                f.nullable = x.value(NsRowset, QStringLiteral("maybenull")).toString() != QLatin1String("false");
            }
        };
        // The element's own attributes come first and its s:datatype child second, so the child
        // wins where both state the same thing. An attribute that is missing leaves the earlier
        // value alone, and with no type given anywhere the field is text.
        take(a);
        while (m_xml.readNextStartElement()) {
            if (m_xml.namespaceUri() == NsSchema && m_xml.name() == QLatin1String("datatype"))
                take(m_xml.attributes());
            m_xml.skipCurrentElement();
        }
        // rs:maybenull, where present, has the last word over rs:nullable. With neither given the
        // field counts as nullable, so a schema that says nothing does not forbid Null.
        if (!maybeNullSeen && nullable.isEmpty())
            f.nullable = true;
        f.type = typeFromForm(dt, dbType, fixed, isLong);
        f.definedSize = maxLength;
        if (m_byAttr.contains(attrName))
            bad(QStringLiteral("polje %1 je opisano dva puta").arg(attrName));
        // The size before the append below is the index the new field will get, so these two steps
        // must stay in this order.
        m_byAttr.insert(attrName, int(m_fields.size()));
        if (key)
            m_keyColumns.append(f.name);
        m_fields.append(f);
    }

    // Decodes the z:row the reader stands on and moves past it. Null is preset for each field,
    // because a Null is stored as a missing attribute: with fields A, B, C and only B='5' in the
    // file the result is Null, 5, Null. An unknown attribute or a text that does not fit its field
    // refuses the file.
    QList<kovra::Value> readRow()
    {
        QList<kovra::Value> v(m_fields.size(), kovra::Value::null());
        for (const QXmlStreamAttribute &at : m_xml.attributes()) {
            // Attributes with a namespace, such as rs:setnull, are marks about the row and not
            // field values.
            if (!at.namespaceUri().isEmpty())
                continue;
            const auto it = m_byAttr.constFind(at.name().toString());
            if (it == m_byAttr.constEnd())
                bad(QStringLiteral("vrednost za nepoznato polje %1").arg(at.name().toString()));
            kovra::Value val;
            if (!parseValue(at.value().toString(), m_fields.at(it.value()).type, &val))
                bad(QStringLiteral("vrednost \"%1\" polja %2 nije ispravna")
                        .arg(at.value().toString(), m_fields.at(it.value()).name));
            v[it.value()] = val;
        }
        // After this the row's attributes are gone from the reader, which is why readData calls
        // presentAttrs and reads rs:setnull first.
        m_xml.skipCurrentElement();
        return v;
    }

    // Tells a field given in the row from an absent one, which in an rs:update means unchanged;
    // readRow cannot show that, as it presets Null. Unknown names give -1, which readData can pass
    // over because readRow has refused such a row by then.
    QSet<int> presentAttrs() const
    {
        QSet<int> out;
        for (const QXmlStreamAttribute &at : m_xml.attributes())
            if (at.namespaceUri().isEmpty())
                out.insert(m_byAttr.value(at.name().toString(), -1));
        return out;
    }

    bool isRow() const { return m_xml.namespaceUri() == NsRow && m_xml.name() == QLatin1String("row"); }

    // Rows are appended in file order whatever their state, so deleted rows keep their place
    // between the others. A z:row directly under rs:data is unchanged; rs:insert and rs:delete may
    // each hold several rows, whereas an rs:update makes one row out of an original and a current
    // one.
    void readData()
    {
        while (m_xml.readNextStartElement()) {
            if (isRow()) {
                FileRow r;
                r.v = readRow();
                m_rows.push_back(std::move(r));
            } else if (m_xml.namespaceUri() == NsRowset && m_xml.name() == QLatin1String("insert")) {
                while (m_xml.readNextStartElement()) {
                    if (!isRow())
                        bad(QStringLiteral("neočekivan element %1 u rs:insert").arg(m_xml.name().toString()));
                    FileRow r;
                    r.status = RowStatus::New;
                    r.v = readRow();
                    m_rows.push_back(std::move(r));
                }
            } else if (m_xml.namespaceUri() == NsRowset && m_xml.name() == QLatin1String("delete")) {
                while (m_xml.readNextStartElement()) {
                    if (!isRow())
                        bad(QStringLiteral("neočekivan element %1 u rs:delete").arg(m_xml.name().toString()));
                    FileRow r;
                    r.status = RowStatus::Deleted;
                    r.v = readRow();
                    m_rows.push_back(std::move(r));
                }
            } else if (m_xml.namespaceUri() == NsRowset && m_xml.name() == QLatin1String("update")) {
                FileRow r;
                QList<kovra::Value> orig;
                bool haveOriginal = false, haveCurrent = false;
                while (m_xml.readNextStartElement()) {
                    if (m_xml.namespaceUri() == NsRowset && m_xml.name() == QLatin1String("original")) {
                        while (m_xml.readNextStartElement()) {
                            if (!isRow())
                                bad(QStringLiteral("neočekivan element u rs:original"));
                            orig = readRow();
                            haveOriginal = true;
                        }
                    } else if (isRow()) {
                        if (!haveOriginal)
                            bad(QStringLiteral("rs:update bez rs:original"));
                        // The changed row lists the fields it changed.
                        const QSet<int> present = presentAttrs();
                        const QStringList nulled = m_xml.attributes()
                                                       .value(NsRowset, QStringLiteral("setnull"))
                                                       .toString()
                                                       .split(QLatin1Char(' '), Qt::SkipEmptyParts);
                        const QList<kovra::Value> cur = readRow();
                        // The row starts from the original values and takes only what the second
                        // z:row names. For original A=1, B=2 and a row giving B='3', v ends as 1,
                        // 3 and changed holds B's old value 2.
                        r.v = orig;
                        auto change = [&](int i, const kovra::Value &nv) {
                            // A repeated value is no change, yet the kinds are compared too, so a
                            // value that is equal but of another kind is still recorded.
                            if (nv == orig.at(i) && nv.kind() == orig.at(i).kind())
                                return;
                            r.note(i, orig.at(i));
                            r.v[i] = nv;
                        };
                        for (int i : present)
                            if (i >= 0)
                                change(i, cur[i]);
                        for (const QString &n : nulled) {
                            const int i = m_byAttr.value(n, -1);
                            if (i < 0)
                                bad(QStringLiteral("nepoznato polje %1 u rs:setnull").arg(n));
                            change(i, kovra::Value::null());
                        }
                        haveCurrent = true;
                    } else {
                        bad(QStringLiteral("neočekivan element %1 u rs:update").arg(m_xml.name().toString()));
                    }
                }
                if (!haveOriginal)
                    bad(QStringLiteral("rs:update bez rs:original"));
                // With no second z:row there are no differences to apply; the row keeps its
                // original values and an empty change list, but still counts as Modified.
                if (!haveCurrent)
                    r.v = orig;
                r.status = RowStatus::Modified;
                m_rows.push_back(std::move(r));
            } else {
                m_xml.skipCurrentElement();
            }
        }
    }

    QXmlStreamReader m_xml;
    QString m_name;
};

} // namespace

// Builds the whole document in memory and hands it over in one call, so a failed conversion leaves
// out untouched. The rows depend on the field loop, which fixes their attribute names. There is no
// XML declaration; the bytes are UTF-8, which a parser assumes in that case.
void PersistXml::write(const Recordset &rs, QIODevice &out)
{
    const Recordset::Shared &sh = *rs.s;
    const Recordset::Cursor &cur = *rs.c;
    QString x;
    x.reserve(4096);
    x += QStringLiteral("<xml xmlns:s='%1'\n\txmlns:dt='%2'\n\txmlns:rs='%3'\n\txmlns:z='%4'>\n")
             .arg(NsSchema, NsDataType, NsRowset, NsRow);
    x += QStringLiteral("<s:Schema id='RowsetSchema'>\n");
    x += QStringLiteral("\t<s:ElementType name='row' content='eltOnly'%1>\n")
             .arg(sh.lock != LockType::ReadOnly ? QStringLiteral(" rs:updatable='true'") : QString());
    QStringList attrNames;
    // Both sets hold lower-case names: own is complete before any name is given out, used grows as
    // names are assigned. Consulting both keeps a generated name from taking one that a later
    // field needs.
    QSet<QString> used;
    QSet<QString> own;   // names fields keep as they are
    for (const FieldInfo &f : sh.fields)
        if (isXmlName(f.name))
            own.insert(f.name.toLower());
    for (int i = 0; i < sh.fields.size(); ++i) {
        const FieldInfo &f = sh.fields.at(i);
        QString attr = f.name;
        bool renamed = false;
        // The first field of a name keeps it; a later one with the same name, in any letter case,
        // is renamed, and its true name goes into rs:name.
        if (!isXmlName(attr) || used.contains(attr.toLower())) {
            // c<n>, unless a field of that name exists: the reader refuses
            // an attribute described twice.
            attr = QStringLiteral("c%1").arg(i);
            // With fields Ime, Broj računa and c1, the second is no XML name, and its first choice
            // c1 belongs to the third field, so it becomes c1_1.
            for (int k = 1; used.contains(attr.toLower()) || own.contains(attr.toLower()); ++k)
                attr = QStringLiteral("c%1_%2").arg(i).arg(k);
            renamed = true;
        }
        used.insert(attr.toLower());
        attrNames.append(attr);
        QString at = QStringLiteral("\t\t<s:AttributeType name='%1'").arg(escapeAttr(attr));
        if (renamed)
            at += QStringLiteral(" rs:name='%1'").arg(escapeAttr(f.name));
        at += QStringLiteral(" rs:number='%1'").arg(i + 1);
        if (f.nullable)
            at += QStringLiteral(" rs:nullable='true'");
        if (!f.readOnly)
            at += QStringLiteral(" rs:writeunknown='true'");
        if (!f.baseTable.isEmpty())
            at += QStringLiteral(" rs:basetable='%1'").arg(escapeAttr(f.baseTable));
        if (!f.baseColumn.isEmpty())
            at += QStringLiteral(" rs:basecolumn='%1'").arg(escapeAttr(f.baseColumn));
        if (sh.keyFields.contains(i))
            at += QStringLiteral(" rs:keycolumn='true'");
        at += QStringLiteral(">\n");
        const TypeForm tf = formOf(f.type);
        QString dt = QStringLiteral("\t\t\t<s:datatype dt:type='%1'").arg(QLatin1String(tf.dtType));
        if (tf.dbType)
            dt += QStringLiteral(" rs:dbtype='%1'").arg(QLatin1String(tf.dbType));
        // A size the type fixes wins over the field's own: Integer writes 4, while a VarWChar
        // defined with 50 writes 50. Nothing is written for 0, and the reader takes a missing
        // length as 0 again.
        const int maxLength = tf.maxLength > 0 ? tf.maxLength : f.definedSize;
        if (maxLength > 0)
            dt += QStringLiteral(" dt:maxLength='%1'").arg(maxLength);
        if (tf.precision > 0)
            dt += QStringLiteral(" rs:precision='%1'").arg(tf.precision);
        if (f.type == AdoType::Decimal || f.type == AdoType::Numeric)
            dt += QStringLiteral(" rs:scale='4'");
        if (tf.fixed)
            dt += QStringLiteral(" rs:fixedlength='true'");
        if (tf.isLong)
            dt += QStringLiteral(" rs:long='true'");
        // Together with rs:nullable above this states both cases outright, so the reader's default
        // never decides for a file written here.
        if (!f.nullable)
            dt += QStringLiteral(" rs:maybenull='false'");
        dt += QStringLiteral("/>\n");
        x += at + dt + QStringLiteral("\t\t</s:AttributeType>\n");
    }
    x += QStringLiteral("\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n");

    // Without a second row to compare with, lists each value that is not null or empty; with one,
    // just the fields whose value or kind differs from it. For original A=1, B=2 and current A=1,
    // B=Null the result has no value attribute, and rs:setnull names B.
    auto rowText = [&](const kovra::Value *v, const kovra::Value *only, const QString &indent) {
        QString r = indent + QStringLiteral("<z:row");
        QStringList nulled;
        for (int i = 0; i < sh.fields.size(); ++i) {
            const kovra::Value &val = v[i];
            if (only && only[i] == val && only[i].kind() == val.kind())
                continue;
            if (val.isNullOrEmpty()) {
                if (only && !only[i].isNullOrEmpty())
                    nulled.append(attrNames.at(i));
                continue;
            }
            // Attribute names need no escaping: isXmlName and the generated names leave only
            // letters, digits, underscores, hyphens and points in them.
            r += QLatin1Char(' ') + attrNames.at(i) + QStringLiteral("='")
                + escapeAttr(valueText(val, sh.fields.at(i).type)) + QLatin1Char('\'');
        }
        // A changed row lists only what changed, so a value changed to Null
        // has to be named; readers that do not know the mark ignore it.
        if (!nulled.isEmpty())
            r += QStringLiteral(" rs:setnull='") + escapeAttr(nulled.join(QLatin1Char(' '))) + QLatin1Char('\'');
        return r + QStringLiteral("/>\n");
    };

    // Pending deletions keep their place among the rows when the order is the
    // query's own (a cancelled batch then shows them where they were).
    std::vector<int> order;
    const bool ownOrder = cur.sortKeys.isEmpty();
    if (ownOrder) {
        // Walks the store itself, so visible rows and deletions come out in stored order. Rows
        // that posOf does not cover, or gives a negative place, are not in the view and are
        // written only when deleted.
        for (size_t i = 0; i < sh.rows.size(); ++i)
            if (!sh.rows[i].gone && ((i < cur.posOf.size() && cur.posOf[i] >= 0) || sh.rows[i].status == RowStatus::Deleted))
                order.push_back(int(i));
    } else {
        // Under a sort the view's order rules and the deletions follow at the end. This relies on
        // vis holding no deleted row; one that it held would be written twice.
        order = cur.vis;
        for (size_t i = 0; i < sh.rows.size(); ++i)
            if (!sh.rows[i].gone && sh.rows[i].status == RowStatus::Deleted)
                order.push_back(int(i));
    }
    for (const int r : order) {
        const ConstRowData row = sh.rows[size_t(r)];
        RowStatus status = row.status;
        QList<kovra::Value> orig;
        if (status == RowStatus::Modified) {
            orig = row.originalRow();
        } else if (status == RowStatus::Unchanged && cur.edit == EditMode::InProgress && cur.editRow == r) {
            status = RowStatus::Modified;   // an edit in progress is saved as a pending change
            // The row already holds the new values, so the original is rebuilt by laying the old
            // values in editSaved, each with its field index, over a copy. A row that is already
            // Modified takes the branch above, and a New one is written with its current values.
            orig = row.v.toList();
            for (const auto &p : cur.editSaved)
                orig[p.first] = p.second;
        }
        switch (status) {
        case RowStatus::Unchanged:
            x += rowText(row.v.data(), nullptr, QStringLiteral("\t"));
            break;
        case RowStatus::New:
            x += QStringLiteral("\t<rs:insert>\n") + rowText(row.v.data(), nullptr, QStringLiteral("\t\t"))
                + QStringLiteral("\t</rs:insert>\n");
            break;
        case RowStatus::Modified:
            // The original goes first and complete, the current row second and reduced to its
            // differences; the reader refuses the opposite order.
            x += QStringLiteral("\t<rs:update>\n\t\t<rs:original>\n") + rowText(orig.constData(), nullptr, QStringLiteral("\t\t\t"))
                + QStringLiteral("\t\t</rs:original>\n") + rowText(row.v.data(), orig.constData(), QStringLiteral("\t\t"))
                + QStringLiteral("\t</rs:update>\n");
            break;
        case RowStatus::Deleted:
            // A deleted row is written with its original values, so edits made before the deletion
            // are not kept.
            x += QStringLiteral("\t<rs:delete>\n") + rowText(row.originalRow().constData(), nullptr, QStringLiteral("\t\t"))
                + QStringLiteral("\t</rs:delete>\n");
            break;
        }
    }
    x += QStringLiteral("</rs:data>\n</xml>\n");
    const QByteArray bytes = x.toUtf8();
    if (out.write(bytes) != bytes.size())
        throw kovra::Error(kovra::ErrNo::PermissionDenied,
                           QStringLiteral("Upis tabele nije uspeo: %1").arg(out.errorString()));
}

// QSaveFile writes to a temporary file that replaces path only at commit. If write throws or
// commit fails, a file already at path keeps its former content.
void PersistXml::save(const Recordset &rs, const QString &path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        const bool noFolder = !QFileInfo(path).absoluteDir().exists();
        throw kovra::Error(noFolder ? kovra::ErrNo::PathNotFound : kovra::ErrNo::PermissionDenied,
                           QStringLiteral("Datoteka %1 ne može da se upiše: %2").arg(path, f.errorString()));
    }
    write(rs, f);
    if (!f.commit())
        throw kovra::Error(kovra::ErrNo::PermissionDenied,
                           QStringLiteral("Datoteka %1 ne može da se upiše: %2").arg(path, f.errorString()));
}

// Parses everything before a recordset exists, so a bad file throws without leaving a half-filled
// one. The name only serves the error texts.
RecordsetPtr PersistXml::read(QIODevice &in, const QString &name)
{
    Reader reader(in, name);
    reader.run();
    RecordsetPtr rs = Recordset::createDetached(reader.m_fields);
    Recordset::Shared &sh = *rs->s;
    sh.rows.setWidth(int(sh.fields.size()));
    for (Reader::FileRow &r : reader.m_rows) {
        sh.rows.append(r.v, r.status);
        // The row just appended is the last one, hence size() - 1. Its old values are moved, so
        // the reader's copy is used up afterwards.
        sh.rows.state(sh.rows.size() - 1).changed = std::move(r.changed);
    }
    for (const QString &k : reader.m_keyColumns)
        sh.keyNames.append(k);
    for (int i = 0; i < sh.fields.size(); ++i)
        if (reader.m_keyColumns.contains(sh.fields.at(i).name))
            sh.keyFields.append(i);
    if (!sh.fields.isEmpty())
        sh.updateTable = sh.fields.first().baseTable;
    Recordset::Cursor &cur = *rs->c;
    // Deleted rows stay in the store but get no place in the view. reindex has to run after vis is
    // complete.
    cur.vis.clear();
    for (size_t i = 0; i < sh.rows.size(); ++i)
        if (sh.rows[i].status != RowStatus::Deleted)
            cur.vis.push_back(int(i));
    cur.reindex(sh.rows.size());
    cur.pos = 0;
    return rs;
}

// Existence is tested apart from opening, so that a missing file and one that cannot be opened
// give different error numbers. Only the file name, without its folder, goes into the reader's
// messages.
RecordsetPtr PersistXml::load(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        throw kovra::Error(kovra::ErrNo::FileNotFound, QStringLiteral("Datoteka %1 ne postoji").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw kovra::Error(kovra::ErrNo::PermissionDenied,
                           QStringLiteral("Datoteka %1 ne može da se otvori: %2").arg(path, f.errorString()));
    return read(f, QFileInfo(path).fileName());
}

} // namespace kovra::db
