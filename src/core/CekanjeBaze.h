#pragma once
// The program's notice while the data layer waits (kovra::db::WaitNotice):
// a small window with the wait's text, a moving bar and "Prekini", kept
// drawn while the wait lasts and hidden once the data layer stops asking.
// The composition root hands napraviObavjestenjeOCekanju to
// kovra::db::setWaitNoticeFactory.

#include "platform/db/Waiting.h"

namespace kovra::core {

std::unique_ptr<kovra::db::WaitNotice> napraviObavjestenjeOCekanju(const QString &tekst);

} // namespace kovra::core
