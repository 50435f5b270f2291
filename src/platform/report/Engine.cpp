#include "Engine.h"
#include "Format.h"
#include "ReportError.h"
#include "platform/types/Error.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/types/Collation.h"

namespace kovra::report {

using kovra::Value;

// ---------------------------------------------------------------- layout

namespace {

struct Deferred {
    int item = -1;
    const Field *field = nullptr;
    EvalScope scope;
    // The rows its aggregates walk: the list the scope pointed to while the
    // band was laid out is gone by the time the page count is known.
    QList<int> rows;
    bool hasRows = false;
};

// What the walk over the rows hands to the page maker: printed bands, and
// markers that open and close a scope (a group, one printing of a
// subreport, a section kept together) so that pages can repeat its header
// and keep it whole.
struct Band {
    enum Marker : quint8 { None, Open, Close };
    Marker marker = None;
    int scope = 0;              // Open/Close: the scope's id
    bool keepTogether = false;  // Open: the scope moves to the next page whole when it fits on one
    int height = 0;
    QList<PageItem> items;
    QList<Deferred> deferred;
    bool breakBefore = false;
    bool breakAfter = false;
    bool keepWithNext = false;  // never ends a page: goes with the band after it
    int repeatIn = 0;           // >0: printed again at the top of every continuation page of that scope
    bool columnar = false;      // a detail printing of a report laid out in columns
    int rowsDone = -1;          // top-level rows finished once this band is on the page (-1: not a top-level band)
};

bool truthy(const Value &v)
{
    if (v.isNullOrEmpty())
        return false;
    if (v.isNumber())
        return v.toDouble() != 0;
    const QString t = v.toString().trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("-1") || t == QLatin1String("1");
}

// Running totals stay exact for amounts and whole numbers.
Value addForTotal(const Value &total, const Value &v)
{
    if (v.isNullOrEmpty() || !v.isNumber())
        return total.isNullOrEmpty() ? Value(0) : total;
    if (total.isNullOrEmpty())
        return v;
    const auto k = total.kind(), l = v.kind();
    if (k == Value::Kind::Double || l == Value::Kind::Double)
        return Value(total.toDouble() + v.toDouble());
    if (k == Value::Kind::Money || l == Value::Kind::Money)
        return Value(total.toMoney() + v.toMoney());
    return Value(total.toInt() + v.toInt());
}

// Gaps that hidden or empty shrinking fields leave: the stretches of the
// section that only they covered. Intervals are [top, bottom).
class Gaps {
public:
    void remove(int top, int bottom) { if (bottom > top) m_removed.append({top, bottom}); }
    void keep(int top, int bottom) { if (bottom > top) m_kept.append({top, bottom}); }
    bool isEmpty() const { return m_removed.isEmpty(); }
    void settle()
    {
        // The stretches between consecutive ends of all intervals: one is a
        // gap when a removed interval covers it and no kept one does. Every
        // end is a cut, so an interval covers a stretch exactly when it
        // starts at or before the stretch's start and ends after it; the
        // covering intervals are counted in one sweep.
        QList<int> cuts;
        cuts.reserve(2 * (m_removed.size() + m_kept.size()));
        for (const auto &iv : m_removed)
            cuts << iv.first << iv.second;
        for (const auto &iv : m_kept)
            cuts << iv.first << iv.second;
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        const auto at = [&cuts](int v) { return int(std::lower_bound(cuts.cbegin(), cuts.cend(), v) - cuts.cbegin()); };
        std::vector<int> removed(size_t(cuts.size()) + 1, 0), kept(size_t(cuts.size()) + 1, 0);
        for (const auto &iv : m_removed) {
            ++removed[size_t(at(iv.first))];
            --removed[size_t(at(iv.second))];
        }
        for (const auto &iv : m_kept) {
            ++kept[size_t(at(iv.first))];
            --kept[size_t(at(iv.second))];
        }
        int inRemoved = 0, inKept = 0;
        for (int i = 0; i + 1 < cuts.size(); ++i) {
            inRemoved += removed[size_t(i)];
            inKept += kept[size_t(i)];
            if (inRemoved > 0 && inKept == 0) {
                // Gaps that touch are one: how far a point moves up is the same.
                if (!m_gaps.isEmpty() && m_gaps.last().second == cuts[i])
                    m_gaps.last().second = cuts[i + 1];
                else
                    m_gaps.append({cuts[i], cuts[i + 1]});
            }
        }
    }
    // How far something at y moves up.
    int above(int y) const
    {
        int d = 0;
        for (const auto &g : m_gaps)
            d += std::max(0, std::min(y, g.second) - g.first);
        return d;
    }

private:
    QList<QPair<int, int>> m_removed, m_kept, m_gaps;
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
    int rowsPlaced = 0;              // top-level rows finished on the pages so far
    int pageFirstPos = 0;            // rows finished before the current page
    int lastPos = -1;
    QList<int> topRows;
    const DataSource *topData = nullptr;
    QList<bool> formatted;

    // Scopes open at the current point of the page flow, outermost first.
    struct Scope {
        int id = 0;
        bool hasRepeat = false;
        Band repeat;
    };
    QList<Scope> scopes;
    int scopeSeq = 0;
    // A scope kept together: its bands wait here until it closes.
    QList<Band> kept;
    int keptDepth = 0;
    // Bands that keep with the next one wait here for it.
    QList<Band> chain;
    // Detail in columns.
    bool inColumns = false;
    int column = 0, columnTop = 0, columnY = 0, columnBottom = 0, rowHeight = 0;
    // The rows of the page just finished, for the carried-forward header.
    int carryFrom = 0, carryTo = 0;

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

    // A field's font and colours as the document's indices, found once a run.
    struct FieldRefs {
        int font, fore, back;
    };
    mutable std::unordered_map<const Field *, FieldRefs> m_fieldRefs;
    const FieldRefs &refsOf(const Field &f) const
    {
        auto found = m_fieldRefs.find(&f);
        if (found == m_fieldRefs.end())
            found = m_fieldRefs.emplace(&f, FieldRefs{doc.fontIndex(f.font), doc.colorIndex(f.foreColor), doc.colorIndex(f.backColor)}).first;
        return found->second;
    }

    PageItem itemFor(const Field &f, int top, int height, const QString &text) const
    {
        const FieldRefs &refs = refsOf(f);
        PageItem it;
        it.rect = QRect(f.left, top, f.width, height);
        it.font = refs.font;
        it.align = f.align;
        it.wordWrap = f.wordWrap;
        it.foreColor = refs.fore;
        it.backColor = refs.back;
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

    // Running totals of a report go back to zero: all of them (group < 0) or those of one group.
    static void resetTotals(Report &r, int group)
    {
        for (Section &s : r.sections)
            for (auto &f : s.fields)
                if (group < 0 || f->running == group)
                    f->runningTotal = Value();
    }

    // A text spread over equal boxes, one character each (tax numbers, JMBG, amounts on forms).
    void emitBoxes(Band &b, const Field &f, int top, int height, const QString &text) const
    {
        const int n = f.boxes;
        const double w = double(f.width) / n;
        const int h = f.align & 0xf;
        const int first = h == 0x2 ? n - int(text.size()) : h == 0x4 ? (n - int(text.size())) / 2 : 0;
        for (int i = 0; i < n; ++i) {
            const int x0 = f.left + int(std::lround(i * w)), x1 = f.left + int(std::lround((i + 1) * w));
            if (f.boxBorder) {
                PageItem box;
                box.kind = PageItem::Box;
                box.rect = QRect(x0, top, x1 - x0, height);
                box.pen = f.border > 0 ? f.border : 10;
                box.foreColor = refsOf(f).fore;
                box.backColor = refsOf(f).back;
                b.items.append(box);
            }
            const int c = i - first;
            if (c < 0 || c >= text.size() || text.at(c).isSpace())
                continue;
            PageItem it = itemFor(f, top, height, QString(text.at(c)));
            it.rect = QRect(x0, top, x1 - x0, height);
            it.align = 0x4 | 0x80;
            it.wordWrap = false;
            it.pen = 0;
            it.backColor = -1;
            b.items.append(it);
        }
    }

    // One section printing as bands (more than one when it holds a subreport).
    // In a carried-forward section (carry) aggregates add up page by page.
    QList<Band> sectionBands(Report &r, Section &s, const EvalScope &scope, bool carry = false)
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
        if (!s.visibleIf.isEmpty() && !truthy(s.visibleIf.evaluate(scope)))
            return out;
        // Values first (the print event may change them), then texts.
        for (auto &fp : s.fields) {
            Field &f = *fp;
            if (f.kind != FieldKind::Text || !f.subreport)
                f.value = f.calculated() ? f.expr.evaluate(scope) : Value(f.text);
            const bool carried = carry && f.calculated() && f.expr.usesAggregates();
            if (carried && !f.value.isNullOrEmpty() && !f.value.isNumber())
                // Page by page only an amount adds up; a text around it would carry a wrong figure.
                throw ReportError(ReportErr::BadScript,
                                  QStringLiteral("Polje '%1' sekcije prenosa mora sadržati samo iznos (tekst u posebno polje)").arg(f.name));
            if (f.running != Field::NoRunning || carried) {
                f.runningTotal = addForTotal(f.runningTotal, f.value);
                f.value = f.runningTotal;
            }
        }
        if (eng.m_events && &r == eng.m_report.get())
            eng.m_events->sectionPrint(r, s);

        struct Placed {
            Field *f;
            int top, height, grow;
            QString text;
            bool gone;          // hidden or empty, and shrinks: its space closes up
            double fontSize = 0;   // >0: the field's letters made smaller to fit
        };
        QList<Placed> placed;
        placed.reserve(s.fields.size());
        Field *sub = nullptr;
        bool anyGone = false, anyGrows = false;
        for (auto &fp : s.fields) {
            Field &f = *fp;
            bool shown = f.visible && (f.visibleIf.isEmpty() || truthy(f.visibleIf.evaluate(scope)));
            if (!shown && !f.canShrink)
                continue;
            if (f.subreport && shown) {
                if (!sub)
                    sub = &f;
                continue;
            }
            Placed p{&f, f.top, f.height, 0, {}, !shown};
            if (f.kind == FieldKind::Text && shown) {
                p.text = f.calculated() || !f.format.isEmpty() ? formatValue(f.value, f.format) : f.value.toString();
                if (f.canShrink && p.text.isEmpty() && f.picture.isNull())
                    p.gone = true;
                else if (f.boxes > 0 && p.text.size() <= f.boxes)
                    ;   // boxed: one character a box
                else if (f.canGrow && !p.text.isEmpty()) {
                    // Mostly the text fits its box, which a bound on its lines
                    // settles without laying it out.
                    const double most = textHeightAtMostTwips(f.font, p.text, f.width, f.wordWrap);
                    if (most < 0 || int(std::ceil(most)) + 20 > f.height) {
                        const int need = int(std::ceil(textHeightTwips(f.font, p.text, f.width, f.wordWrap))) + 20;
                        if (need > f.height)
                            p.grow = need - f.height;
                    }
                } else if (f.shrinkToFit) {
                    const FontSpec manji = shrunkToWidth(f.font, p.text, f.width, Field::MinShrunkSize);
                    if (manji.size != f.font.size)
                        p.fontSize = manji.size;
                    p.text = fitText(manji, p.text, f.width, f.height, f.wordWrap);
                } else {
                    p.text = fitText(f.font, p.text, f.width, f.height, f.wordWrap);
                }
            }
            anyGone = anyGone || p.gone;
            anyGrows = anyGrows || p.grow > 0;
            placed.append(std::move(p));
        }
        // Fields below a growing field move down by its growth.
        int sectionGrow = 0;
        QList<Placed> &sorted = placed;
        const auto byTop = [](const Placed &a, const Placed &b) { return a.top < b.top; };
        if (!std::is_sorted(sorted.cbegin(), sorted.cend(), byTop))
            std::stable_sort(sorted.begin(), sorted.end(), byTop);
        for (int i = 0; i < sorted.size(); ++i) {
            int shift = 0;
            if (anyGrows)
                for (int j = 0; j < i; ++j)
                    if (sorted[j].grow > 0 && sorted[j].f->top + sorted[j].f->height <= sorted[i].f->top)
                        shift = std::max(shift, sorted[j].grow + sorted[j].top - sorted[j].f->top);
            sorted[i].top += shift;
            sorted[i].height += sorted[i].grow;
            sectionGrow = std::max(sectionGrow, sorted[i].top + sorted[i].height - s.height);
        }
        int height = s.height + std::max(0, sectionGrow);
        int subShift = 0;
        // Then what only shrinking fields covered closes up.
        if (anyGone) {
            Gaps gaps;
            for (const Placed &p : sorted) {
                if (p.gone)
                    gaps.remove(p.top, p.top + p.height);
                else
                    gaps.keep(p.top, p.top + std::max(1, p.height));
            }
            if (sub)
                gaps.keep(sub->top, sub->top + sub->height);
            gaps.settle();
            for (Placed &p : sorted)
                p.top -= gaps.above(p.top);
            if (sub)
                subShift = gaps.above(sub->top);
            height -= gaps.above(height);
            sorted.erase(std::remove_if(sorted.begin(), sorted.end(), [](const Placed &p) { return p.gone; }), sorted.end());
        }

        auto emitItem = [&](Band &b, const Placed &p, int dy) {
            const Field &f = *p.f;
            if (f.kind == FieldKind::Text && !f.picture.isNull()) {
                PageItem pic = itemFor(f, p.top - dy, p.height, QString());
                pic.kind = PageItem::Picture;
                pic.image = doc.imageIndex(f.picture);
                pic.pictureMode = f.pictureMode;
                b.items.append(pic);
                if (p.text.isEmpty())
                    return;
                b.items.last().pen = 0;
            }
            if (f.kind == FieldKind::Text && f.boxes > 0 && p.text.size() <= f.boxes) {
                emitBoxes(b, f, p.top - dy, p.height, p.text);
                return;
            }
            if (f.kind == FieldKind::Text && p.text.isEmpty() && !f.backColor.isValid() && f.border == 0)
                return;
            PageItem it = itemFor(f, p.top - dy, p.height, p.text);
            if (p.fontSize > 0) {
                FontSpec smaller = doc.fonts.at(it.font);
                smaller.size = p.fontSize;
                it.font = doc.fontIndex(smaller);
            }
            b.items.append(it);
            if (f.calculated() && f.expr.usesPages()) {
                Deferred d;
                d.item = int(b.items.size()) - 1;
                d.field = &f;
                d.scope = scope;
                d.hasRows = scope.rows != nullptr;
                if (d.hasRows)
                    d.rows = *scope.rows;   // shared, not copied
                b.deferred.append(d);
            }
        };

        if (!sub) {
            Band b;
            b.height = height;
            b.items.reserve(sorted.size());
            for (const Placed &p : sorted)
                emitItem(b, p, 0);
            b.breakBefore = s.breakBefore;
            b.breakAfter = s.breakAfter;
            out.append(std::move(b));
            return out;
        }

        // A subreport splits the section: what stands above it, its own bands, what stands below.
        // Fields are above or below it by where the definition puts them.
        const int fieldSubBottom = sub->top + sub->height;
        const int subTop = sub->top - subShift, subBottom = subTop + sub->height;
        Band above;
        above.breakBefore = s.breakBefore;
        above.keepWithNext = true;      // the heading above a subreport stays with its first lines
        above.height = subTop;
        for (const Placed &p : sorted)
            if (p.f->top < fieldSubBottom) {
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
            if (p.f->top >= fieldSubBottom)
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
        // Texts compare through prepared keys: the collation is slow to ask one pair at a time.
        std::vector<std::vector<std::optional<kovra::TextKey>>> texts(size_t(data->rowCount()));
        for (int row : rows) {
            EvalScope s = scopeFor(r, data, nullptr, row, 0, 0);
            QList<Value> k;
            k.reserve(keysN);
            for (const Group &g : r.groups)
                k.append(g.expr.evaluate(s));
            for (const SortKey &sk : r.data.sort)
                k.append(sk.expr.evaluate(s));
            auto &t = texts[size_t(row)];
            t.resize(size_t(keysN));
            for (int i = 0; i < keysN; ++i)
                if (k[i].isText())
                    t[size_t(i)].emplace(k[i].toString());
            keys[row] = std::move(k);
        }
        QList<bool> desc;
        for (const Group &g : r.groups)
            desc.append(g.descending);
        for (const SortKey &sk : r.data.sort)
            desc.append(sk.descending);
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const QList<Value> &ka = keys[a], &kb = keys[b];
            const auto &ta = texts[size_t(a)], &tb = texts[size_t(b)];
            for (int i = 0; i < keysN; ++i) {
                const auto &x = ta[size_t(i)], &y = tb[size_t(i)];
                const int c = x && y ? x->compare(*y) : compareValues(ka[i], kb[i]);
                if (c != 0)
                    return desc[i] ? c > 0 : c < 0;
            }
            return false;
        });
        return rows;
    }

    static Band marker(Band::Marker m, int scope, bool keepTogether = false)
    {
        Band b;
        b.marker = m;
        b.scope = scope;
        b.keepTogether = keepTogether;
        return b;
    }

    // Several bands as one (a detail printing that goes into one column).
    static Band merged(QList<Band> &bands)
    {
        Band one = bands.first();
        one.items.clear();
        one.deferred.clear();
        int dy = 0;
        for (Band &b : bands) {
            const int base = int(one.items.size());
            for (PageItem &it : b.items) {
                it.rect.translate(0, dy);
                one.items.append(std::move(it));
            }
            for (Deferred d : b.deferred) {
                d.item += base;
                one.deferred.append(d);
            }
            dy += b.height;
            one.breakAfter = one.breakAfter || b.breakAfter;
        }
        one.height = dy;
        one.keepWithNext = false;
        return one;
    }

    // Walks the report's rows and hands every body band, and the scope markers, to `sink` in order.
    void walk(Report &r, const DataSource *data, QList<int> rows, const std::function<void(Band &)> &sink)
    {
        const bool top = &r == eng.m_report.get();
        if (!top) {
            resetTotals(r, -1);
            rows = ordered(r, data, std::move(rows));   // the top level's rows come ordered
        }
        const int n = int(rows.size());
        const int G = int(r.groups.size());
        // changedAt[p]: the outermost group level whose value changes at position p.
        QList<int> changedAt(n, G);
        if (G > 0 && n > 0) {
            QList<Value> prev;
            for (int p = 0; p < n; ++p) {
                EvalScope s = scopeFor(r, data, nullptr, rows.at(p), 0, 0);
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

        const bool columns = top && r.page.columns > 1;
        // rowsDone: for top-level bands, the rows finished once the band is on its page.
        auto emitSection = [&](int index, int row, int from, int to, int rowsDone, int repeatIn, bool withNext) {
            Section &s = r.section(index);
            if (!s.present)
                return;
            EvalScope scope = scopeFor(r, data, &rows, row, from, to);
            QList<Band> bands = sectionBands(r, s, scope);
            if (bands.isEmpty())
                return;
            if (columns && index == 0) {
                Band one = merged(bands);
                one.columnar = true;
                bands = {std::move(one)};
            }
            if (s.keepWithNext || withNext)
                bands.last().keepWithNext = true;
            if (repeatIn > 0 && s.repeat && bands.size() == 1)
                bands.first().repeatIn = repeatIn;
            const bool keep = s.keepTogether && bands.size() > 1;
            int keepScope = 0;
            if (keep) {
                keepScope = ++scopeSeq;
                Band m = marker(Band::Open, keepScope, true);
                sink(m);
            }
            for (Band &b : bands) {
                if (top)
                    b.rowsDone = rowsDone;
                sink(b);
            }
            if (keep) {
                Band m = marker(Band::Close, keepScope);
                sink(m);
            }
        };

        const int ownScope = ++scopeSeq;     // the report, or this printing of a subreport
        {
            Band m = marker(Band::Open, ownScope);
            sink(m);
        }
        const int firstRow = n > 0 ? rows.at(0) : -1;
        // A report header never ends a page alone; a subreport's may repeat on its continuation pages.
        emitSection(1, firstRow, 0, n, 0, top ? 0 : ownScope, true);
        QList<int> groupStart(G, 0);
        QList<int> groupScope(G, 0);
        auto closeGroups = [&](int from, int pos) {
            for (int g = G - 1; g >= from; --g) {
                emitSection(Report::groupFooterIndex(g), rows.at(pos - 1), groupStart[g], pos, pos, 0, false);
                Band m = marker(Band::Close, groupScope[g]);
                sink(m);
            }
        };
        for (int p = 0; p < n; ++p) {
            if (top) {
                lastPos = p;
                if ((p & 63) == 0)
                    checkCancel();
            }
            const int level = changedAt[p];
            if (p > 0)
                closeGroups(level, p);
            for (int g = (p == 0 ? 0 : level); g < G; ++g) {
                groupStart[g] = p;
                groupScope[g] = ++scopeSeq;
                resetTotals(r, g);
                Band m = marker(Band::Open, groupScope[g], r.groups.at(g).keepTogether);
                sink(m);
                // A group header never ends a page alone.
                emitSection(Report::groupHeaderIndex(g), rows.at(p), p, groupEnd[g][p], p, groupScope[g], true);
            }
            const int from = G > 0 ? groupStart[G - 1] : 0;
            const int to = G > 0 ? groupEnd[G - 1][p] : n;
            emitSection(0, rows.at(p), from, to, p + 1, 0, false);
        }
        if (n == 0 && !data)
            emitSection(0, -1, 0, 0, 0, 0, false);   // a form without rows: its detail once
        if (n > 0)
            closeGroups(0, n);
        emitSection(2, n > 0 ? rows.at(n - 1) : -1, 0, n, n, 0, false);
        Band m = marker(Band::Close, ownScope);
        sink(m);
    }

    // ------------------------------------------------------------ pages

    void pageHeader()
    {
        Report &r = *eng.m_report;
        Section &s = r.section(3);
        if (!s.present)
            return;
        const int row = lastPos >= 0 && lastPos < topRows.size() ? topRows.at(lastPos) : (topRows.isEmpty() ? -1 : topRows.at(0));
        EvalScope scope = scopeFor(r, topData, &topRows, row, pageFirstPos, pageFirstPos);
        for (Band &b : sectionBands(r, s, scope))
            put(b);
    }

    void pageFooter()
    {
        Report &r = *eng.m_report;
        Section &s = r.section(4);
        if (!s.present)
            return;
        const int end = std::min(int(topRows.size()), rowsPlaced);
        const int row = end > 0 ? topRows.at(end - 1) : -1;
        EvalScope scope = scopeFor(r, topData, &topRows, row, std::min(pageFirstPos, end), end);
        y = doc.pageHeight - doc.marginBottom - s.height;
        for (Band &b : sectionBands(r, s, scope))
            put(b);
    }

    // The carried-forward totals ("Prenos") of the rows [from, to) of one page, added to the pages before.
    void carry(int index, int from, int to)
    {
        Report &r = *eng.m_report;
        Section &s = r.section(index);
        if (!s.present)
            return;
        to = std::min(int(topRows.size()), to);
        from = std::min(from, to);
        EvalScope scope = scopeFor(r, topData, &topRows, to > 0 ? topRows.at(to - 1) : -1, from, to);
        for (Band &b : sectionBands(r, s, scope, true))
            put(b);
    }

    void newPage(bool continuation)
    {
        checkCancel();
        // A page mostly holds about as many items as the one before: room for
        // them (and a little more) at once spares moving every item as the
        // list grows; at worst a page keeps the room of the page before it.
        const qsizetype before = doc.pages.isEmpty() ? 0 : doc.pages.last().items.size();
        const qsizetype expected = before > 0 ? before + before / 4 + 8 : 0;
        doc.pages.append(Page());
        doc.pages.last().items.reserve(expected);
        eng.m_currentPage = doc.pageCount();
        if (eng.m_events)
            eng.m_events->newPage(doc.pageCount());
        y = doc.marginTop;
        pageFirstPos = rowsPlaced;
        pageHasBody = false;
        inColumns = false;
        pageHeader();
        if (continuation) {
            carry(eng.m_report->carryHeaderIndex(), carryFrom, carryTo);
            // The headers of the scopes that go on, outermost first.
            for (const Scope &sc : scopes)
                if (sc.hasRepeat) {
                    Band copy = sc.repeat;
                    put(copy);
                }
        }
        bodyTop = y;
    }

    void finishPage() { pageFooter(); }

    // The body goes on on the next page.
    void nextPage()
    {
        if (inColumns)
            y = columnBottom;
        carryFrom = pageFirstPos;
        carryTo = rowsPlaced;
        carry(eng.m_report->carryFooterIndex(), carryFrom, carryTo);
        finishPage();
        newPage(true);
    }

    // Puts a band on the current page at y, dx right of the left margin.
    void put(Band &b, int dx = 0)
    {
        Page &page = doc.pages.last();
        const int base = int(page.items.size());
        for (PageItem &it : b.items) {
            it.rect.translate(doc.marginLeft + dx, y);
            page.items.append(std::move(it));
        }
        for (Deferred &d : b.deferred) {
            d.item += base;
            deferred.append(d);
            deferredPage.append(doc.pageCount() - 1);
        }
        y += b.height;
        if (b.rowsDone > rowsPlaced)
            rowsPlaced = b.rowsDone;
    }

    Scope *scope(int id)
    {
        for (Scope &s : scopes)
            if (s.id == id)
                return &s;
        return nullptr;
    }

    // A detail printing in the next free column (or label place).
    void putInColumn(Band &b)
    {
        const Report &r = *eng.m_report;
        const int n = r.page.columns;
        const int printable = doc.pageWidth - doc.marginLeft - doc.marginRight;
        const int width = (printable - (n - 1) * r.page.columnSpacing) / n;
        auto start = [&] {
            inColumns = true;
            column = 0;
            columnTop = columnY = columnBottom = y;
            rowHeight = 0;
        };
        if (!inColumns)
            start();
        if (r.page.columnsAcross) {
            if (column == n) {
                columnTop += rowHeight;
                column = 0;
                rowHeight = 0;
            }
            if (columnTop + b.height > bodyBottom && pageHasBody) {
                nextPage();
                start();
            }
            y = columnTop;
            put(b, column * (width + r.page.columnSpacing));
            rowHeight = std::max(rowHeight, b.height);
            ++column;
            columnBottom = columnTop + rowHeight;
        } else {
            if (columnY + b.height > bodyBottom && columnY > columnTop) {
                if (column + 1 < n) {
                    ++column;
                    columnY = columnTop;
                } else {
                    nextPage();
                    start();
                }
            } else if (columnY + b.height > bodyBottom && pageHasBody) {
                nextPage();
                start();
            }
            y = columnY;
            put(b, column * (width + r.page.columnSpacing));
            columnY = y;
            columnBottom = std::max(columnBottom, columnY);
        }
        y = columnBottom;
        pageHasBody = true;
    }

    // Places the waiting bands: together on this page when they fit, else on the next.
    void placeChain()
    {
        if (chain.isEmpty())
            return;
        QList<Band> bands = std::move(chain);
        chain.clear();
        int total = 0;
        for (const Band &b : bands)
            total += b.height;
        if (inColumns && !bands.first().columnar) {
            inColumns = false;
            y = columnBottom;
        }
        if ((pendingBreak || bands.first().breakBefore) && pageHasBody)
            nextPage();
        pendingBreak = false;
        const int start = inColumns ? columnBottom : y;
        if (bands.size() > 1 && start + total > bodyBottom && pageHasBody)
            nextPage();
        for (int i = 0; i < bands.size(); ++i) {
            Band &b = bands[i];
            if (i > 0 && (pendingBreak || b.breakBefore) && pageHasBody)
                nextPage();
            pendingBreak = false;
            Band copy;
            if (b.repeatIn > 0)
                copy = b;
            if (b.columnar) {
                putInColumn(b);
            } else {
                if (inColumns) {
                    inColumns = false;
                    y = columnBottom;
                }
                if (y + b.height > bodyBottom && pageHasBody)
                    nextPage();
                put(b);
                pageHasBody = true;
            }
            if (b.repeatIn > 0)
                if (Scope *sc = scope(b.repeatIn)) {
                    sc->repeat = std::move(copy);
                    sc->hasRepeat = true;
                }
            if (b.breakAfter)
                pendingBreak = true;
        }
    }

    void handle(Band &b)
    {
        if (b.marker == Band::Open) {
            Scope sc;
            sc.id = b.scope;
            scopes.append(std::move(sc));
            return;
        }
        if (b.marker == Band::Close) {
            for (int i = int(scopes.size()) - 1; i >= 0; --i)
                if (scopes[i].id == b.scope) {
                    scopes.removeAt(i);
                    break;
                }
            return;
        }
        chain.append(std::move(b));
        if (!chain.last().keepWithNext)
            placeChain();
    }

    // A kept scope has closed: on the next page when it does not fit here but fits on a page.
    void flushKept()
    {
        QList<Band> bands = std::move(kept);
        kept.clear();
        int total = 0;
        for (const Band &b : bands)
            if (b.marker == Band::None)
                total += b.height;
        for (const Band &b : chain)
            total += b.height;
        const int start = inColumns ? columnBottom : y;
        if (pageHasBody && start + total > bodyBottom && total <= bodyBottom - bodyTop) {
            // The waiting bands and the scope go over together.
            nextPage();
        }
        for (Band &b : bands)
            handle(b);
    }

    // The sink of the top-level walk.
    void accept(Band &b)
    {
        if (keptDepth > 0) {
            if (b.marker == Band::Open)
                ++keptDepth;
            else if (b.marker == Band::Close)
                --keptDepth;
            kept.append(std::move(b));
            if (keptDepth == 0)
                flushKept();
            return;
        }
        if (b.marker == Band::Open && b.keepTogether) {
            keptDepth = 1;
            kept.append(std::move(b));
            return;
        }
        handle(b);
    }

    void run()
    {
        Report &r = *eng.m_report;
        const Section &footer = r.section(4);
        const Section &carryFooter = r.section(r.carryFooterIndex());
        bodyBottom = doc.pageHeight - doc.marginBottom - (footer.present && footer.visible ? footer.height : 0)
            - (carryFooter.present && carryFooter.visible ? carryFooter.height : 0);
        topData = eng.m_data.get();
        QList<int> rows;
        if (topData)
            for (int i = 0; i < topData->rowCount(); ++i)
                rows.append(i);
        topRows = ordered(r, topData, rows);
        resetTotals(r, -1);
        newPage(false);
        walk(r, topData, topRows, [this](Band &b) { accept(b); });
        if (keptDepth > 0) {
            keptDepth = 0;
            flushKept();
        }
        placeChain();
        if (inColumns)
            y = columnBottom;
        finishPage();
        // Texts that need the page count.
        for (int i = 0; i < deferred.size(); ++i) {
            Deferred &d = deferred[i];
            d.scope.pages = doc.pageCount();
            d.scope.page = deferredPage[i] + 1;
            d.scope.rows = d.hasRows ? &d.rows : nullptr;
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
    } catch (const kovra::Error &e) {
        // A value the layout could not format (a date format on a text, a
        // number past its range): the run fails with the reason, as any other.
        m_errNumber = ReportErr::BadScript;
        m_errText = e.description();
        result = Result::Failed;
    } catch (const std::exception &e) {
        m_errNumber = ReportErr::BadScript;
        m_errText = QString::fromUtf8(e.what());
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
