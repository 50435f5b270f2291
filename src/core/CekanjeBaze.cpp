#include "CekanjeBaze.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

namespace kovra::core {

namespace {

class ObavjestenjeOCekanju : public kovra::db::WaitNotice {
public:
    explicit ObavjestenjeOCekanju(const QString &tekst) : m_tekst(tekst) {}
    ~ObavjestenjeOCekanju() override
    {
        delete m_prozor.data();
    }

    bool keepWaiting() override
    {
        if (!m_prozor) {
            m_prozor = new QProgressDialog(m_tekst, QStringLiteral("Prekini"), 0, 0, QApplication::activeWindow());
            m_prozor->setObjectName(QStringLiteral("CekanjeBaze"));
            m_prozor->setWindowTitle(QStringLiteral("Kovra"));
            m_prozor->setWindowModality(Qt::ApplicationModal);
            m_prozor->setMinimumDuration(0);
            m_prozor->setAutoClose(false);
            m_prozor->setAutoReset(false);
            // Hidden once the data layer stops asking (the wait is over):
            // that is seen as soon as the program is back in its event loop.
            auto *straza = new QTimer(m_prozor);
            straza->setInterval(200);
            QObject::connect(straza, &QTimer::timeout, m_prozor, [p = m_prozor, zadnje = &m_zadnje] {
                if (zadnje->isValid() && zadnje->elapsed() > 300)
                    p->hide();
            });
            straza->start();
            m_prozor->show();
        }
        m_zadnje.start();
        if (m_prozor->isHidden())
            m_prozor->show();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
        return !m_prozor->wasCanceled();
    }

private:
    QString m_tekst;
    QPointer<QProgressDialog> m_prozor;
    QElapsedTimer m_zadnje;
};

} // namespace

std::unique_ptr<kovra::db::WaitNotice> napraviObavjestenjeOCekanju(const QString &tekst)
{
    // Only where windows are: the program's own thread of a windowed program.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || QThread::currentThread() != qApp->thread())
        return nullptr;
    return std::make_unique<ObavjestenjeOCekanju>(tekst);
}

} // namespace kovra::core
