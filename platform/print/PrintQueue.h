#pragma once

#include <QString>

#include <chrono>

// The system's printer queues (CUPS). Each call talks to the print system on
// a connection of its own and gives up when it has not answered within 30
// seconds in all, or when a termination signal arrives (the reason says which).
namespace PrintQueue {

// How long each call waits for the print system in all (30 seconds unless
// set otherwise).
void setAnswerTime(std::chrono::seconds seconds);

// Whether queue `name` (the default queue when empty) exists and takes jobs;
// false with the print system's reason when not.
bool takesJobs(const QString &name, QString *why);

// Whether the print system answers a listing of its queues in time. False,
// with the reason, only when it was reached and then did not answer, or a
// termination signal came: one that cannot be reached at all is no wait for
// whoever asks it next.
bool answers(QString *why);

// Sends the PDF file `pdf` to queue `name` (the default queue when empty) as
// one job titled `title`, on A4 and unscaled, so that the sheet shows the
// PDF's pages as they are. The job's number, or 0 with the print system's
// reason in `why`.
int submitPdf(const QString &name, const QString &pdf, const QString &title, int copies, QString *why);

} // namespace PrintQueue
