#include "Engine.h"
#include "Format.h"
#include "ReportError.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <functional>

namespace kovra::report {

using kovra::Value;

// ---------------------------------------------------------------- measuring

namespace {
// A paint device of 1440 dots per inch: metrics come out in twips.
const QImage &twipDevice()
{
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(int(std::lround(1440.0 / 0.0254)));
        i.setDotsPerMeterY(int(std::lround(1440.0 / 0.0254)));
        return i;
    }();
    return img;
}
} // namespace

QFont toQFont(const FontSpec &f)
{
    QFont font(f.family);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

double textHeightTwips(const FontSpec &font, const QString &text, int widthTwips, bool wordWrap)
{
    const QFontMetricsF fm(toQFont(font), &twipDevice());
    if (text.isEmpty())
        return fm.height();
    const int flags = wordWrap ? Qt::TextWordWrap : 0;
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1, widthTwips - 2 * TextInset), 1e9), flags, text);
    return r.height();
}

double textWidthTwips(const FontSpec &font, const QString &text)
{
    const QFontMetricsF fm(toQFont(font), &twipDevice());
    double w = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// ---------------------------------------------------------------- layout

namespace {

struct Deferred {
    int item = -1;
    const Field *field = nullptr;
    EvalScope scope;
};

struct Band {
    int height = 0;
    QList<PageItem> items;
    QList<Deferred> deferred;
    bool breakBefore = false;
    bool breakAfter = false;
    bool atomicWithNext = false;
};

} // namespace

struct ReportEngine::Layout {
    ReportEngine &eng;
    Document &doc;
    int bodyTop = 0, bodyBottom = 0, y = 0;
    bool pageHasBody = false;
    bool pendingBreak = false;
    QList<Deferred> deferred;        // items whose text needs the page count (page index in .scope.page - 1)
    QList<int> deferredPage;
    int rowsPlaced = 0;
    int pageFirstPos = 0;
    int lastPos = -1;
    QList<int> topRows;
    const DataSource *topData = nullptr;
    QList<bool> formatted;

    Layout(ReportEngine &e, Document &d) : eng(e), doc(d) {}

    void checkCancel()
    {
        if (eng.m_cancel)
            throw Result(Result::Cancelled);
    }

    // Names not in the data: parameters, then the report's fields.
    bool lookupName(const Report &r, const QString &name, Value *out) const
    {
        const auto p = eng.m_params.constFind(name.toLower());
        if (p != eng.m_params.constEnd()) {
            *out = *p;
            return true;
        }
        if (Field *f = r.field(name)) {
            if (!f->value.isEmpty())
                *out = f->value;
            else
                *out = Value(f->text);
            return true;
        }
        return false;
    }

    EvalScope scopeFor(const Report &r, const DataSource *data, const QList<int> *rows, int row, int from, int to)
    {
        EvalScope s;
        s.data = data;
        s.rows = rows;
        s.row = row;
        s.aggFrom = from;
        s.aggTo = to;
        s.page = doc.pageCount();
        s.lookup = [this, &r](const QString &n, Value *v) { return lookupName(r, n, v); };
        return s;
    }

    PageItem itemFor(const Field &f, int top, int height, const QString &text) const
    {
        PageItem it;
        it.rect = QRect(f.left, top, f.width, height);
        it.font = f.font;
        it.align = f.align;
        it.wordWrap = f.wordWrap;
        it.foreColor = f.foreColor;
        it.backColor = f.backColor;
        it.pen = f.border;
        it.text = text;
        switch (f.kind) {
        case FieldKind::Line:
            it.kind = PageItem::Line;
            it.pen = std::max(1, f.border);
            break;
        case FieldKind::Box:
            it.kind = PageItem::Box;
            it.pen = f.border;
            break;
        case FieldKind::Text:
            it.kind = PageItem::Text;
            break;
        }
        return it;
    }

    // One section instance as bands (more than one when it holds a subreport).
    QList<Band> sectionBands(Report &r, Section &s, const EvalScope &scope, const std::function<void(Band &)> &)
    {
        QList<Band> out;
        if (!s.present || !s.visible)
            return out;
        if (!formatted.value(s.index)) {
            if (formatted.size() <= s.index)
                formatted.resize(s.index + 1);
            formatted[s.index] = true;
            if (eng.m_events && &r == eng.m_report.get())
                eng.m_events->sectionFormat(r, s);
        }
        // Values first (the print event may change them), then texts.
        for (auto &fp : s.fields) {
            Field &f = *fp;
            if (f.kind != FieldKind::Text || !f.subreport)
                f.value = f.calculated() ? f.expr.evaluate(scope) : Value(f.text);
        }
        if (eng.m_events && &r == eng.m_report.get())
            eng.m_events->sectionPrint(r, s);

        struct Placed {
            Field *f;
            int top, height, grow;
            QString text;
        };
        QList<Placed> placed;
        Field *sub = nullptr;
        for (auto &fp : s.fields) {
            Field &f = *fp;
            if (!f.visible)
                continue;
            if (f.subreport) {
                if (!sub)
                    sub = &f;
                continue;
            }
            Placed p{&f, f.top, f.height, 0, {}};
            if (f.kind == FieldKind::Text) {
                p.text = f.calculated() || !f.format.isEmpty() ? formatValue(f.value, f.format) : f.value.toString();
                if (f.canGrow && !p.text.isEmpty()) {
                    const int need = int(std::ceil(textHeightTwips(f.font, p.text, f.width, f.wordWrap))) + 20;
                    if (need > f.height)
                        p.grow = need - f.height;
                }
            }
            placed.append(p);
        }
        // Fields below a growing field move down by its growth.
        int sectionGrow = 0;
        QList<Placed> sorted = placed;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Placed &a, const Placed &b) { return a.top < b.top; });
        for (int i = 0; i < sorted.size(); ++i) {
            int shift = 0;
            for (int j = 0; j < i; ++j)
                if (sorted[j].grow > 0 && sorted[j].f->top + sorted[j].f->height <= sorted[i].f->top)
                    shift = std::max(shift, sorted[j].grow + sorted[j].top - sorted[j].f->top);
            sorted[i].top += shift;
            sorted[i].height += sorted[i].grow;
            sectionGrow = std::max(sectionGrow, sorted[i].top + sorted[i].height - s.height);
        }

        auto emitItem = [&](Band &b, const Placed &p, int dy) {
            const Field &f = *p.f;
            if (f.kind == FieldKind::Text && !f.picture.isNull()) {
                PageItem pic = itemFor(f, p.top - dy, p.height, QString());
                pic.kind = PageItem::Picture;
                pic.image = f.picture;
                pic.pictureMode = f.pictureMode;
                b.items.append(pic);
                if (p.text.isEmpty())
                    return;
                b.items.last().pen = 0;
            }
            if (f.kind == FieldKind::Text && p.text.isEmpty() && !f.backColor.isValid() && f.border == 0)
                return;
            b.items.append(itemFor(f, p.top - dy, p.height, p.text));
            if (f.calculated() && f.expr.usesPages()) {
                Deferred d;
                d.item = int(b.items.size()) - 1;
                d.field = &f;
                d.scope = scope;
                b.deferred.append(d);
            }
        };

        const int height = s.height + std::max(0, sectionGrow);
        if (!sub) {
            Band b;
            b.height = height;
            for (const Placed &p : sorted)
                emitItem(b, p, 0);
            b.breakBefore = s.breakBefore;
            b.breakAfter = s.breakAfter;
            out.append(std::move(b));
            return out;
        }

        // A subreport splits the section: what stands above it, its own bands, what stands below.
        const int subTop = sub->top, subBottom = sub->top + sub->height;
        Band above;
        above.breakBefore = s.breakBefore;
        above.height = subTop;
        for (const Placed &p : sorted)
            if (p.top < subBottom && p.f->top < subBottom) {
                emitItem(above, p, 0);
                above.height = std::max(above.height, p.top + p.height);
            }
        out.append(std::move(above));
        for (Band &cb : subreportBands(r, *sub, scope)) {
            for (PageItem &it : cb.items)
                it.rect.translate(sub->left, 0);
            out.append(std::move(cb));
        }
        Band below;
        below.height = std::max(0, height - subBottom);
        for (const Placed &p : sorted)
            if (!(p.top < subBottom && p.f->top < subBottom))
                emitItem(below, p, subBottom);
        below.breakAfter = s.breakAfter;
        if (below.height > 0 || !below.items.isEmpty() || below.breakAfter)
            out.append(std::move(below));
        return out;
    }

    QList<Band> subreportBands(Report &parent, Field &f, const EvalScope &parentScope)
    {
        Report &child = *f.subreport;
        DataSourcePtr data = eng.m_subData.value(child.name.toLower());
        if (!data)
            data = eng.m_data;
        QList<Band> bands;
        if (!data)
            return bands;
        QList<int> rows;
        if (!f.linkChild.isEmpty()) {
            const int col = data->columnIndex(f.linkChild);
            if (col < 0)
                throw ReportError(ReportErr::BadScript, QStringLiteral("Podizveštaj '%1' nema kolonu %2").arg(child.name, f.linkChild));
            const Value key = f.linkParent.evaluate(parentScope);
            for (int i = 0; i < data->rowCount(); ++i)
                if (compareValues(data->value(i, col), key) == 0)
                    rows.append(i);
        } else {
            for (int i = 0; i < data->rowCount(); ++i)
                rows.append(i);
        }
        walk(child, data.get(), rows, [&](Band &b) { bands.append(std::move(b)); });
        Q_UNUSED(parent);
        return bands;
    }

    // Orders rows by the group expressions, then by the sort keys.
    QList<int> ordered(const Report &r, const DataSource *data, QList<int> rows)
    {
        const int keysN = int(r.groups.size() + r.data.sort.size());
        if (keysN == 0 || rows.size() < 2)
            return rows;
        QList<QList<Value>> keys(data->rowCount());
        for (int row : rows) {
            EvalScope s = scopeFor(r, data, nullptr, row, 0, 0);
            QList<Value> k;
            k.reserve(keysN);
            for (const Group &g : r.groups)
                k.append(g.expr.evaluate(s));
            for (const SortKey &sk : r.data.sort)
                k.append(sk.expr.evaluate(s));
            keys[row] = std::move(k);
        }
        QList<bool> desc;
        for (const Group &g : r.groups)
            desc.append(g.descending);
        for (const SortKey &sk : r.data.sort)
            desc.append(sk.descending);
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const QList<Value> &ka = keys[a], &kb = keys[b];
            for (int i = 0; i < keysN; ++i) {
                const int c = compareValues(ka[i], kb[i]);
                if (c != 0)
                    return desc[i] ? c > 0 : c < 0;
            }
            return false;
        });
        return rows;
    }

    // Walks the report's rows and hands every body band to `sink` in order.
    void walk(Report &r, const DataSource *data, QList<int> rows, const std::function<void(Band &)> &sink)
    {
        rows = ordered(r, data, std::move(rows));
        const int n = int(rows.size());
        const int G = int(r.groups.size());
        // changedAt[p]: the outermost group level whose value changes at position p.
        QList<int> changedAt(n, G);
        if (G > 0 && n > 0) {
            QList<Value> prev;
            for (int p = 0; p < n; ++p) {
                EvalScope s = scopeFor(r, data, nullptr, rows[p], 0, 0);
                QList<Value> cur;
                for (const Group &g : r.groups)
                    cur.append(g.expr.evaluate(s));
                if (p == 0) {
                    changedAt[p] = 0;
                } else {
                    for (int g = 0; g < G; ++g)
                        if (compareValues(prev[g], cur[g]) != 0 || prev[g].isNull() != cur[g].isNull()) {
                            changedAt[p] = g;
                            break;
                        }
                }
                prev = std::move(cur);
            }
        }
        // groupEnd[g][p]: the end (exclusive) of the level-g group holding position p.
        QList<QList<int>> groupEnd(G, QList<int>(n, n));
        for (int g = 0; g < G; ++g)
            for (int p = n - 2; p >= 0; --p)
                groupEnd[g][p] = changedAt[p + 1] <= g ? p + 1 : groupEnd[g][p + 1];

        const bool top = &r == eng.m_report.get();
        auto emitSection = [&](int index, int row, int from, int to) {
            Section &s = r.section(index);
            if (!s.present)
                return;
            EvalScope scope = scopeFor(r, data, &rows, row, from, to);
            for (Band &b : sectionBands(r, s, scope, sink))
                sink(b);
        };

        const int firstRow = n > 0 ? rows[0] : -1;
        emitSection(1, firstRow, 0, n);
        QList<int> groupStart(G, 0);
        for (int p = 0; p < n; ++p) {
            if (top) {
                lastPos = p;
                if ((p & 63) == 0)
                    checkCancel();
            }
            const int level = changedAt[p];
            if (p > 0)
                for (int g = G - 1; g >= level; --g)
                    emitSection(Report::groupFooterIndex(g), rows[p - 1], groupStart[g], p);
            for (int g = (p == 0 ? 0 : level); g < G; ++g) {
                groupStart[g] = p;
                emitSection(Report::groupHeaderIndex(g), rows[p], p, groupEnd[g][p]);
            }
            const int from = G > 0 ? groupStart[G - 1] : 0;
            const int to = G > 0 ? groupEnd[G - 1][p] : n;
            emitSection(0, rows[p], from, to);
            if (top)
                ++rowsPlaced;
        }
        if (n == 0 && !data)
            emitSection(0, -1, 0, 0);   // a form without rows: its detail once
        for (int g = G - 1; g >= 0 && n > 0; --g)
            emitSection(Report::groupFooterIndex(g), rows[n - 1], groupStart[g], n);
        emitSection(2, n > 0 ? rows[n - 1] : -1, 0, n);
    }

    // ------------------------------------------------------------ pages

    void pageHeader()
    {
        Report &r = *eng.m_report;
        Section &s = r.section(3);
        if (!s.present)
            return;
        const int row = lastPos >= 0 && lastPos < topRows.size() ? topRows[lastPos] : (topRows.isEmpty() ? -1 : topRows[0]);
        EvalScope scope = scopeFor(r, topData, &topRows, row, pageFirstPos, pageFirstPos);
        for (Band &b : sectionBands(r, s, scope, {}))
            put(b);
    }

    void pageFooter()
    {
        Report &r = *eng.m_report;
        Section &s = r.section(4);
        if (!s.present)
            return;
        const int end = std::min(int(topRows.size()), rowsPlaced);
        const int row = end > 0 ? topRows[end - 1] : -1;
        EvalScope scope = scopeFor(r, topData, &topRows, row, std::min(pageFirstPos, end), end);
        y = doc.pageHeight - doc.marginBottom - s.height;
        for (Band &b : sectionBands(r, s, scope, {}))
            put(b);
    }

    void newPage()
    {
        checkCancel();
        doc.pages.append(Page());
        eng.m_currentPage = doc.pageCount();
        if (eng.m_events)
            eng.m_events->newPage(doc.pageCount());
        y = doc.marginTop;
        pageFirstPos = rowsPlaced;
        pageHasBody = false;
        pageHeader();
        bodyTop = y;
    }

    void finishPage() { pageFooter(); }

    // Puts a band on the current page at y.
    void put(Band &b)
    {
        Page &page = doc.pages.last();
        const int base = int(page.items.size());
        for (PageItem &it : b.items) {
            it.rect.translate(doc.marginLeft, y);
            page.items.append(std::move(it));
        }
        for (Deferred &d : b.deferred) {
            d.item += base;
            deferred.append(d);
            deferredPage.append(doc.pageCount() - 1);
        }
        y += b.height;
    }

    // The sink of the top-level walk: body bands with page breaks.
    void place(Band &b)
    {
        if (doc.pages.isEmpty())
            newPage();
        if ((pendingBreak || b.breakBefore) && pageHasBody) {
            finishPage();
            newPage();
        }
        pendingBreak = false;
        if (y + b.height > bodyBottom && pageHasBody) {
            finishPage();
            newPage();
        }
        put(b);
        pageHasBody = true;
        if (b.breakAfter)
            pendingBreak = true;
    }

    void run()
    {
        Report &r = *eng.m_report;
        const Section &footer = r.section(4);
        bodyBottom = doc.pageHeight - doc.marginBottom - (footer.present && footer.visible ? footer.height : 0);
        topData = eng.m_data.get();
        QList<int> rows;
        if (topData)
            for (int i = 0; i < topData->rowCount(); ++i)
                rows.append(i);
        topRows = ordered(r, topData, rows);
        newPage();
        // walk() orders again; ordering is stable, so topRows and the walk agree.
        walk(r, topData, topRows, [this](Band &b) { place(b); });
        finishPage();
        // Texts that need the page count.
        for (int i = 0; i < deferred.size(); ++i) {
            Deferred &d = deferred[i];
            d.scope.pages = doc.pageCount();
            d.scope.page = deferredPage[i] + 1;
            PageItem &it = doc.pages[deferredPage[i]].items[d.item];
            it.text = formatValue(d.field->expr.evaluate(d.scope), d.field->format);
        }
    }
};

ReportEngine::ReportEngine() = default;
ReportEngine::~ReportEngine() = default;

void ReportEngine::setSubreportData(const QString &reportName, DataSourcePtr data)
{
    m_subData.insert(reportName.toLower(), std::move(data));
}

ReportEngine::Result ReportEngine::run(Document *out)
{
    m_errNumber = 0;
    m_errText.clear();
    m_cancel = false;
    m_currentPage = 0;
    if (!m_report) {
        m_errNumber = ReportErr::NoSuchReport;
        m_errText = QStringLiteral("Izveštaj nije učitan");
        if (m_events)
            m_events->error(m_errNumber, m_errText);
        return Result::Failed;
    }
    Report &r = *m_report;
    Document doc;
    doc.title = r.title.isEmpty() ? r.name : r.title;
    doc.author = m_author;
    doc.landscape = r.page.landscape;
    doc.paperSize = r.page.paperSize;
    doc.pageWidth = r.page.pageWidth();
    doc.pageHeight = r.page.pageHeight();
    doc.marginLeft = r.page.marginLeft;
    doc.marginTop = r.page.marginTop;
    doc.marginRight = r.page.marginRight;
    doc.marginBottom = r.page.marginBottom;
    doc.background = r.background;

    m_busy = true;
    struct BusyGuard {
        bool &b;
        ~BusyGuard() { b = false; }
    } guard{m_busy};

    if (m_events)
        m_events->reportOpen(r);
    if (m_data && m_data->rowCount() == 0) {
        const bool cancel = m_events ? m_events->noData(r) : true;
        if (cancel) {
            if (m_events)
                m_events->reportClose(r);
            *out = Document();
            out->title = doc.title;
            return Result::NoData;
        }
    }
    Result result = Result::Ok;
    try {
        Layout layout(*this, doc);
        layout.run();
    } catch (const Result &res) {
        result = res;
    } catch (const ReportError &e) {
        m_errNumber = e.number();
        m_errText = e.description();
        result = Result::Failed;
    } catch (const kovra::MoneyOverflow &) {
        m_errNumber = ReportErr::BadScript;
        m_errText = QStringLiteral("Prekoračenje iznosa u izveštaju");
        result = Result::Failed;
    }
    if (result == Result::Failed && m_events)
        m_events->error(m_errNumber, m_errText);
    if (m_events)
        m_events->reportClose(r);
    if (result == Result::Ok)
        *out = std::move(doc);
    else
        *out = Document();
    return result;
}

} // namespace kovra::report
