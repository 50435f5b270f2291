/*
 * Keeps the program's one engine and the plain members around its state: the current run's period,
 * the fallback connection, the column layout and the failure log. Each conversion goes through a
 * Conversions made on the spot over the engine's own rates, options and period, so a change to
 * these counts from the very next call.
 */
#include "Engine.h"

#include "core/CoreState.h"
#include "core/ErrorReport.h"
#include "platform/types/Error.h"

namespace kovra::calc {

Engine::Engine() = default;

Engine &engine()
{
    static Engine e;
    return e;
}

kovra::db::Connection *Engine::connection() const
{
    return m_conn ? m_conn : kovra::core::plateConn();
}

void Engine::setTekuciObracun(qint32 broj, const QString &godina, const QString &mesec)
{
    m_tekuciObracun = broj;
    m_period = RunPeriod::of(godina, mesec);
}

Engine::Money Engine::BrutoIzNeta(Money neto, Money isplaceno) const
{
    return konverzije().BrutoIzNeta(neto, isplaceno);
}

Engine::Money Engine::NetoIzBruta(Money bruto, Money isplaceno) const
{
    return konverzije().NetoIzBruta(bruto, isplaceno);
}

const LineLayout &Engine::layoutFor(const kovra::db::Recordset &rs)
{
    if (!m_layout.matches(rs))
        m_layout.build(rs);
    return m_layout;
}

void Engine::logFailure(const char *procedure, const std::exception &e)
{
    // An exception of neither kind tested below is logged as DatabaseError with its own text; an
    // overflow changes only the number.
    long number = kovra::ErrNo::DatabaseError;
    QString text = QString::fromUtf8(e.what());
    if (const auto *ke = dynamic_cast<const kovra::Error *>(&e)) {
        number = ke->number();
        text = ke->description();
    } else if (dynamic_cast<const kovra::MoneyOverflow *>(&e)) {
        number = kovra::ErrNo::Overflow;
    }
    // The calculation itself stays silent; the failure goes to the log only.
    kovra::core::PrijaviGresku(QString::fromLatin1(procedure), number, text, true, false, connection());
}

} // namespace kovra::calc
