#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's background picture: a dark gradient with soft glows and faint
    waves, the same pixels on every run. */
juce::Image peindreFond (int largeur, int hauteur);

/** Encodes the picture as a baseline JFIF JPEG with three components, padded with comment
    segments to exactly tailleOctets bytes. Throws std::runtime_error when the encoded picture
    alone does not leave room for the smallest comment segment (4 bytes). */
juce::MemoryBlock encoderJpeg (const juce::Image& image, int qualite, size_t tailleOctets);
