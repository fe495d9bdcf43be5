/*
 * Stores each presenter call in a list and answers it from values set beforehand, without waiting
 * for a user.
 */
#include "presenterrecorder.h"

namespace lumvex::test {

MessagePresenter::Answer PresenterRecorder::showBox(const Box& box)
{
    boxes.append(box);
    // Runs before the answer is picked, so the hook can still queue the answer to this very box.
    if (onBox)
        onBox(box);
    if (box.buttons == Buttons::Ok)
        return Answer::Ok;
    return m_answers.isEmpty() ? Answer::Yes : m_answers.takeFirst();
}

void PresenterRecorder::showBalloon(const QString& title, const QString& text)
{
    balloons.append({title, text});
}

bool PresenterRecorder::openUrl(const QString& url)
{
    urls.append(url);
    return browserStarts;
}

void PresenterRecorder::clear()
{
    boxes.clear();
    balloons.clear();
    urls.clear();
    m_answers.clear();
}

} // namespace lumvex::test
