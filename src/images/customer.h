#pragma once

#include <QObject>

#include <string>
#include <vector>

// The list of promotional image addresses on show; the main screen follows it.
class Customer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<std::string> &images() const { return m_images; }

    // Replaces the list with the accepted addresses of `values` and notifies, also when the
    // content did not change.
    void replaceImages(const std::vector<std::string> &values);

signals:
    void imagesChanged();

private:
    std::vector<std::string> m_images;
};
