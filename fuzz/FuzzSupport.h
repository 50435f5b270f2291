#pragma once
// Shared by the fuzz harnesses: the entry point every harness defines, and
// the one way a harness says an input broke a rule (a documented error is
// fine; anything else must stop the run where a fuzzer or the replay test
// sees it).

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace kovra::fuzz {

// Prints the rule that failed and aborts.
[[noreturn]] void broken(const char *rule, const QString &detail = {});

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Splits an input at the first NUL byte: the fuzzer finds the parts itself.
inline QByteArray part(const QByteArray &in, int index)
{
    return in.split('\0').value(index);
}

// A QCoreApplication (or QGuiApplication with `gui`) for harnesses whose code needs one.
void ensureApplication(bool gui);

} // namespace kovra::fuzz
