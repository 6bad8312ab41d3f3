| placeholder
        .text
start:  bra.w init
        bra.w exit
        bra.w play
        .ascii "SNDH"
        .ascii "HDNS"
init:
exit:
play:   rts
        .even
