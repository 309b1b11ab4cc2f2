#pragma once
// What every object sent for an examination shares, for the files that build one kind each.
class DcmDataset;
class QImage;

namespace usws::dicom {

struct SendJob;

// The patient, study, equipment and order attributes: the same in every object of the study.
void putStudy(DcmDataset& d, const SendJob& job);
// The image pixel attributes and data of `image` as 8-bit RGB.
void putRgbPixels(DcmDataset& d, const QImage& image);

}  // namespace usws::dicom
