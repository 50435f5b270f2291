#pragma once
// Tables of the IOPPD return (header, items, payment bases) and of the surtax return.

namespace kovra::db { class SchemaRegistry; }

namespace kovra::returns {

void registerReturnsTables(kovra::db::SchemaRegistry &reg);

} // namespace kovra::returns
