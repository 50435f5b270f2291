#pragma once
// Failures of the report engine. The numbers are the ones the report window
// turns into its own messages (missing file, missing report, bad data source,
// bad expression); anything else carries its own description.

#include <QString>
#include <stdexcept>

namespace kovra::report {

namespace ReportErr {
constexpr int CannotStart = 1000;
constexpr int BadDefinitionFile = 1001;   // file missing, unreadable or not a definition file
constexpr int NoSuchReport = 1002;        // the file has no report of that name
constexpr int NoDatabase = 1003;
constexpr int BadConnection = 1004;
constexpr int BadRecordSource = 1005;     // the record source cannot be opened
constexpr int CannotSort = 1013;
constexpr int BadScript = 1017;           // an expression or element the engine does not accept
constexpr int Output = 1020;              // a file or printer could not be written
}

class ReportError : public std::runtime_error {
public:
    ReportError(int number, const QString &description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}
    int number() const { return m_number; }
    const QString &description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

} // namespace kovra::report
