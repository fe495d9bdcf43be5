#pragma once

#include "common/messagepresenter.h"

#include <QList>
#include <QString>

namespace lumvex::test {

// Records every box, balloon and URL instead of showing it. Question boxes take their
// answers from a queue (Yes when the queue is empty). An optional hook runs inside
// showBox, where a real modal box would be waiting, so tests can act "during" a box.
class PresenterRecorder final : public MessagePresenter
{
public:
    struct Balloon
    {
        QString title;
        QString text;
    };

    Answer showBox(const Box& box) override;
    void showBalloon(const QString& title, const QString& text) override;
    bool openUrl(const QString& url) override;

    void queueAnswer(Answer answer) { m_answers.append(answer); }
    void clear();

    QList<Box> boxes;
    QList<Balloon> balloons;
    QStringList urls;
    // What openUrl answers: false plays a desktop where no browser can be started.
    bool browserStarts = true;
    std::function<void(const Box&)> onBox;

    // Text of the last box, empty when none was shown.
    QString lastText() const { return boxes.isEmpty() ? QString() : boxes.last().text; }

private:
    QList<Answer> m_answers;
};

} // namespace lumvex::test
