/*
 * Passes new addresses through the shared address rule before announcing them.
 */
#include "images/customer.h"

#include "images/imagecatalog.h"

void Customer::replaceImages(const std::vector<std::string> &values)
{
    m_images = normalizeCustomerDisplayImageUrls(values);
    emit imagesChanged();
}
