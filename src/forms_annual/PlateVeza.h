#pragma once
// The payroll connection the annual forms' windows work on.

namespace kovra::db { class Connection; }

namespace kovra::forms_annual {

// The open payroll connection; kovra::Error (3704) when none is open.
kovra::db::Connection &plateVeza();

} // namespace kovra::forms_annual
