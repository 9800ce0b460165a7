#pragma once

// Our own design of two-path polyphase IIR half-band filters (elliptic
// all-pass decomposition), written from the published math. Contract: given a
// number of coefficients and a normalised transition bandwidth (0..0.5), fills
// the all-pass coefficients in the order the filters of this folder use them.

namespace hiir
{
    class PolyphaseIir2Designer
    {
    public:
        /** Coefficients for an exact order and transition bandwidth. */
        static void compute_coefs_spec_order_tbw (double coef_arr[], int nbr_coefs, double transition);
    };
}
