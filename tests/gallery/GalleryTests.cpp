#include "GalleryChecks.h"
#include "GalleryComponent.h"

#include <gtest/gtest.h>

TEST (Gallery, OffscreenRenderPassesRegionChecks)
{
    GalleryComponent gallery;
    gallery.prepareScene();
    const auto shot = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (GalleryChecks::run (shot, gallery).joinIntoString ("\n"), "");
}
