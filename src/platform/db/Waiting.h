#pragma once
// While the data layer waits (on a lock another workstation holds, or on a
// long reading), the program shows that it waits and lets the clerk stop.
// The data layer knows no window: the composition root sets the factory of
// the notice; without one, waits are silent as before.

#include <QString>
#include <functional>
#include <memory>

namespace kovra::db {

class WaitNotice {
public:
    virtual ~WaitNotice() = default;
    // Called again and again while the wait lasts (keeps the notice alive
    // and the screen drawn); false once the clerk asked to stop.
    virtual bool keepWaiting() = 0;
};

using WaitNoticeFactory = std::function<std::unique_ptr<WaitNotice>(const QString &text)>;
void setWaitNoticeFactory(WaitNoticeFactory factory);
// The notice with this text, or nullptr when no factory is set.
std::unique_ptr<WaitNotice> makeWaitNotice(const QString &text);

// The notice's text while a write or an opening waits on another workstation.
inline const QString BusyWaitText = QStringLiteral("Baza je zauzeta na drugom radnom mjestu, čekam…");

// How long a wait lasts before the notice shows, in milliseconds.
inline constexpr int WaitNoticeAfterMs = 600;

} // namespace kovra::db
