#pragma once
// The annual forms' own tables as the schema declares them, for the code
// that creates a missing table or adds a missing column on an older
// database: the statements follow the connection's engine.

#include <QString>

namespace kovra::db {
class Connection;
class SchemaRegistry;
}

namespace kovra::forms_annual {

const kovra::db::SchemaRegistry &tabeleObrazaca();
// CREATE TABLE (and its indexes) for table `tabela`.
void napraviTabelu(kovra::db::Connection &conn, const QString &tabela);
// ALTER TABLE … ADD for one declared column of `tabela`.
void dodajKolonu(kovra::db::Connection &conn, const QString &tabela, const QString &kolona);

} // namespace kovra::forms_annual
