#pragma once
// The one way a group of writes is made all-or-nothing:
//
//   kovra::db::inTransaction(conn, [&] { ...writes... });
//   const int n = kovra::db::inTransaction(conn, [&] { return ...; });
//
// Commits when fn returns, rolls back and rethrows when it throws. A failed
// rollback (the connection already lost the transaction) never hides the
// error that caused it. Nested calls join the outer transaction, as
// Connection's counted begin does.

#include "Connection.h"

#include <type_traits>
#include <utility>

namespace kovra::db {

template <typename Fn>
auto inTransaction(Connection &conn, Fn &&fn) -> std::invoke_result_t<Fn &>
{
    conn.beginTrans();
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Fn &>>) {
            fn();
            conn.commitTrans();
        } else {
            auto result = fn();
            conn.commitTrans();
            return result;
        }
    } catch (...) {
        try {
            conn.rollbackTrans();
        } catch (...) {
        }
        throw;
    }
}

// For steps that may fail and be reported by the caller: false (rolled back)
// when fn threw a kovra::Error; other exceptions pass through.
template <typename Fn>
bool tryInTransaction(Connection &conn, Fn &&fn)
{
    try {
        inTransaction(conn, std::forward<Fn>(fn));
        return true;
    } catch (const kovra::Error &) {
        return false;
    }
}

} // namespace kovra::db
