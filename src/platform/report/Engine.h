#pragma once
// The banded report engine: binds a report to its rows, groups and sorts
// them, evaluates the fields section by section and lays the result out into
// pages once (Document). Rendering to screen, printer and files works on the
// Document (Output.h).

#include "DataSource.h"
#include "Definition.h"
#include "PageModel.h"
#include "TextMeasure.h"

#include <QHash>
#include <QString>
#include <memory>

namespace kovra::report {

// What the engine tells its owner while it lays a report out (the report
// window fills fields, counts pages and can stop the run from here).
class ReportEvents {
public:
    virtual ~ReportEvents() = default;
    virtual void reportOpen(Report &) {}
    virtual void reportClose(Report &) {}
    // The report has no rows. Return true to cancel (no pages are produced).
    virtual bool noData(Report &) { return true; }
    // A page was started; pageCount pages exist now.
    virtual void newPage(int pageCount) { Q_UNUSED(pageCount); }
    // Before the first use of a section in this run.
    virtual void sectionFormat(Report &, Section &) {}
    // Every time a section is printed, after its fields' values are computed
    // (Field::value) and before they are turned into text.
    virtual void sectionPrint(Report &, Section &) {}
    virtual void error(int number, const QString &description) { Q_UNUSED(number); Q_UNUSED(description); }
};

class ReportEngine {
public:
    enum class Result { Ok, NoData, Cancelled, Failed };

    ReportEngine();
    ~ReportEngine();

    void setReport(std::shared_ptr<Report> r) { m_report = std::move(r); }
    Report *report() const { return m_report.get(); }
    // The rows of the report; none gives one pass without rows (a blank form).
    void setData(DataSourcePtr data) { m_data = std::move(data); }
    DataSourcePtr data() const { return m_data; }
    // Rows of a subreport (by the subreport's name); without them the
    // subreport reads the parent's rows.
    void setSubreportData(const QString &reportName, DataSourcePtr data);
    // Named values the expressions may use besides columns and fields.
    void setParameter(const QString &name, const kovra::Value &v) { m_params.insert(name.toLower(), v); }
    void setEvents(ReportEvents *e) { m_events = e; }
    void setAuthor(const QString &a) { m_author = a; }

    // Lays the report out into `out`. Engine errors are passed to the
    // events' error() and give Failed; `lastError` keeps them.
    Result run(Document *out);

    bool busy() const { return m_busy; }
    int currentPage() const { return m_currentPage; }
    void cancel() { m_cancel = true; }
    int lastErrorNumber() const { return m_errNumber; }
    QString lastError() const { return m_errText; }

private:
    struct Layout;
    std::shared_ptr<Report> m_report;
    DataSourcePtr m_data;
    QHash<QString, DataSourcePtr> m_subData;
    QHash<QString, kovra::Value> m_params;
    ReportEvents *m_events = nullptr;
    QString m_author;
    bool m_busy = false;
    bool m_cancel = false;
    int m_currentPage = 0;
    int m_errNumber = 0;
    QString m_errText;
};

} // namespace kovra::report
