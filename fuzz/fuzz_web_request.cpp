// libFuzzer target: any bytes as the target of an API request (a path and a
// query, as a client sends them), against a session with a few rows. Checks:
// a JSON answer is an object; every answer is 200, 400 or 404, and anything
// but 200 names what is wrong.
#include "core/app/MeterSession.h"
#include "core/serve/WebAnswers.h"
#include "core/watch/RunStatistics.h"

#include <QJsonDocument>
#include <QUrl>

#include <cstdlib>

namespace {

class NoFigures : public RunFigures
{
public:
    const RunStatistics &statistics() override { return figures; }
    RunStatistics figures;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MeterSession session(QStringLiteral("."), 64);
    static NoFigures figures;
    static WebAnswers answers(session, figures);
    if (session.cds1().isEmpty())
        for (int i = 0; i < 200; ++i)
            session.cds1().append({i + 1, QStringLiteral("10:00:00"), QString::number(i % 7) + QStringLiteral(".5"),
                                   i % 50 < 40 ? QStringLiteral("RPM") : QStringLiteral("PCS")});
    const QUrl url = QUrl::fromEncoded(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const WebAnswer answer = answers.answer(url.path(), QUrlQuery(url));
    if (answer.status != 200 && answer.status != 400 && answer.status != 404)
        std::abort();
    if (answer.contentType == "application/json" && !QJsonDocument::fromJson(answer.body).isObject())
        std::abort();
    if (answer.status != 200 && !answer.body.contains("\"error\""))
        std::abort();
    return 0;
}
