; PT3 replay routine for the Z80: one AY chip, or a TurboSound pair of chips
; when assembled with TS=1 (chips selected by writing 0FFh / 0FEh to 0FFFDh).
;
; The build assembles this file at several values of BASE and derives the
; relocation lists from the differences, so every address the code uses must
; appear as a whole 16-bit word.
;
; Entry points:
;   START      initialise with the module that follows the variables
;              (TurboSound: DE = the second module)
;   START+3    initialise with HL = module (TurboSound: DE = second module)
;   START+5    play one interrupt
;   START+8    mute
;   START+10   setup byte: bit 0 set = stop at the end instead of looping;
;              bit 7 is set each time the song wraps to its loop
;   START+11   address of the current byte of the position list (one chip)
;
; Playback follows the editor's pattern interpreter exactly. Everything a
; chip owns is at fixed addresses: its initialisation, tick and position
; code is a macro, expanded once for each chip; the decoding of the lines
; is shared, reaching the chip's variables at IY in the TurboSound build. A
; channel's group of the byte code is read with IX on the channel; the
; tick's computation of a channel walks its variables with HL, in the order
; they are declared. The initialisation builds what the ticks would
; otherwise work out again and again: the note table, a full volume table
; and the addresses of the module's ornaments (a sample is looked up in the
; module when a channel changes to it).
;
; The lines are decoded at the turn of two interrupts: channel A (with the
; change of position) and the bytes of channel B's group before its line
; byte at the end of the interrupt before the line's; channel B's line byte
; and what follows it, channel C and what the whole line sets at the start
; of the line's own. Nothing is computed in between, so the sound is the
; same, and a line's work is shared by two interrupts. From speed 2 on, a
; pattern's end is found and the next position set up two interrupts before
; its first line (its noise reset waits for the line).
; PLAY keeps IX, IY and HL'.

        org BASE

START:  ld hl,MODULE
        jr INIT
        jp PLAY
        jr MUTE
SETUP:  db 0
CURPOS: dw 0

; PT3 header offsets
H_TABLE equ 99
H_SPEED equ 100
H_LOOP  equ 102
H_PATS  equ 103
H_SMPS  equ 105
H_ORNS  equ 169
H_POSNS equ 201

; Chip variables, from the chip's base
G_MOD     equ 0         ; module address
G_PATTAB  equ 2         ; pattern table address
G_POS     equ 4         ; current byte of the position list
G_ENV     equ 6         ; envelope period: the last envelope line's and its slide
G_ENVADD  equ 8         ; envelope slide step
G_LINEENV equ 10        ; envelope period read on the current line
G_DELAY   equ 12        ; ticks per line
G_DCNT    equ 13        ; ticks left before the next line
G_NOISE   equ 14        ; noise period of the pattern
G_ADDNOISE equ 15       ; sample noise offset, kept across ticks
G_CENVDLY equ 16        ; ticks left before the next envelope slide step
G_ENVDLY  equ 17
G_LEVEL   equ 18        ; features level 0..2
G_ENVSET  equ 19        ; nonzero: the current line started an envelope
G_STOP    equ 20        ; nonzero: silent (no positions, or ended unlooped)
G_NEWPOS  equ 21        ; the line starts a position: 1, or 2 at the loop
G_LOOP    equ 22        ; position list byte of the loop position
G_REGS    equ 24        ; R0..R13
G_SHAPEW  equ 38        ; nonzero: R13 is to be written (follows the registers)
G_SMPS    equ 39        ; the module's sample offsets
        IF TS
G_ORNP    equ 41        ; the address of the chip's ornament table
G_CH      equ 43        ; three channels
        ELSE
G_CH      equ 41
        ENDIF

; Channel variables. The tick's computation reads them in this order.
C_ON      equ 0         ; sound on (0/1)
C_SINST   equ 1         ; the sample: its loop, length and ticks
C_SPOS    equ 3
C_TACC    equ 4         ; kept sample tone shift
C_NOISL   equ 6         ; kept sample noise shift
C_ENVSL   equ 7         ; kept sample envelope shift
C_AMPSL   equ 8         ; sample volume slide, -15..15
C_VOL     equ 9         ; channel volume x 16
C_ENVON   equ 10        ; 10h: envelope switched on
C_OINST   equ 11        ; the ornament: its loop, length (0: none of effect)
C_OPOS    equ 13        ; and steps
C_NOTE    equ 14
C_CURTS   equ 15        ; accumulated tone slide
C_TSCNT   equ 17        ; 0: no tone slide
C_CURONOFF equ 18       ; vibrato: 0 none, else ticks left in the phase
C_TSDLY   equ 19
C_TSSTEP  equ 20
C_TSTYPE  equ 22        ; 0 glissando; portamento 1 rising (step >= 0), 2 falling
C_TDELTA  equ 23        ; portamento: target period minus start period
C_SLTO    equ 25        ; portamento target note
C_ONOFF   equ 26        ; ticks of sound
C_OFFON   equ 27        ; ticks of silence
C_STRM    equ 28        ; byte stream of the pattern
C_CNT     equ 30        ; lines left before the next group
C_SKIP    equ 31        ; lines each group fills
C_PORN    equ 32        ; the stream's current ornament number
C_CSMP    equ 33        ; sample and ornament numbers now set up
C_CORN    equ 34
CHS       equ 35

G_NTAB    equ G_CH+3*CHS
NTABSIZE  equ 194       ; 96 periods, and room for table 3's shift
G_ORNTAB  equ G_NTAB+NTABSIZE   ; the addresses of the 16 ornaments
G_PNOTE   equ G_ORNTAB+32       ; channel B's group read ahead of its line byte:
G_PORNF   equ G_PNOTE+1         ; the line byte code, the registers GROUPPARSE
G_PDE     equ G_PORNF+1         ; leaves (C, DE, HL)
G_PSTRM   equ G_PDE+2
CHIPSIZE  equ G_PSTRM+2

; ---------------------------------------------------------------- mute

MUTE:
        IF TS
        ld a,0FEh
        call MUTECHIP
        ld a,0FFh
MUTECHIP:
        ld bc,0FFFDh
        out (c),a
        ELSE
        ld bc,0FFFDh
        ENDIF
        ld e,0
        ld a,8
_m:     ld b,0FFh
        out (c),a
        ld b,0BFh
        out (c),e
        inc a
        cp 11
        jr nz,_m
        ret

; ---------------------------------------------------------------- init

INIT:   push ix
        IF TS
        push iy
        push de
        ENDIF
        push hl
        ld hl,VARS
        ld de,VARS+1
        ld bc,VARSIZE-1
        ld (hl),0
        ldir
        ; volume table, columns 0..7 of each volume: (v * a + 7) div 15,
        ; built by stepping the remainder; columns 8..15 are the volume
        ; minus column 15 - a
        ld hl,VOLTAB
        ld c,0
_v1:    ld de,7
        ld b,8
_v2:    ld (hl),d
        inc hl
        ld a,e
        add a,c
        cp 15
        jr c,_v3
        sub 15
        inc d
_v3:    ld e,a
        djnz _v2
        ld d,h
        ld e,l
        ld b,8
_v4:    dec de
        ld a,(de)
        neg
        add a,c
        ld (hl),a
        inc hl
        djnz _v4
        inc c
        bit 4,c
        jr z,_v1
        pop hl
        call INIT1
        IF TS
        pop hl
        call INIT2
        ENDIF
        ld hl,SETUP
        res 7,(hl)
        IF TS
        pop iy
        ENDIF
        pop ix
        ret

; Features level of the module at HL (kept) from its header text:
; "ProTracker 3." and its version digit (0..5 level 0, 7..9 level 2, else
; 1); the native header 1; anything else 0.
LEVELOF:
        push hl
        ld de,PTTEXT
        ld b,13
        call MATCH
        jr nz,_n
        ld a,(hl)
        sub '0'
        cp 10
        jr nc,_1
        cp 6
        jr c,_0
        jr z,_1
        ld a,2
        jr _x
_n:     pop hl
        push hl
        ld de,NATTEXT
        ld b,17
        call MATCH
        jr z,_1
_0:     xor a
        jr _x
_1:     ld a,1
_x:     pop hl
        ret
MATCH:  ld a,(de)
        cp (hl)
        ret nz
        inc de
        inc hl
        djnz MATCH
        ret
PTTEXT: db "ProTracker 3."
NATTEXT: db "Brisko Tracker II"

; Note table A (0..4, above 4 as 4) to DE. Each table is kept as its lowest
; octave and a bit b for every higher note: period = (the period an octave
; down + 2b) / 2; then the few periods that do not follow are written over
; it. Table 3 is table 0 a note higher, under a period of its own.
GENNOTES:
        cp 5
        jr c,_g0
        ld a,4
_g0:    cp 3
        jr nz,_g1
        ex de,hl
        ld (hl),TABLE3LOW
        inc hl
        ld (hl),TABLE3HIGH
        inc hl
        ex de,hl
        xor a
_g1:    add a,a
        ld c,a
        ld b,0
        ld hl,NOTEPTRS
        add hl,bc
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        push de
        pop ix                  ; IX: the period an octave down
        ld c,24
        ldir
        ld b,84
_g2:    sla c                   ; the next bit, 8 a byte
        jr nz,_g3
        ld c,(hl)
        inc hl
        scf
        rl c
_g3:    push hl
        ld l,(ix+0)
        ld h,(ix+1)
        inc ix
        inc ix
        jr nc,_g4
        inc hl
        inc hl
_g4:    srl h
        rr l
        ex de,hl
        ld (hl),e
        inc hl
        ld (hl),d
        inc hl
        ex de,hl
        pop hl
        djnz _g2
_g5:    ld c,(hl)               ; the exceptions
        inc c
        dec c
        ret z
        inc hl
        push de
        ex de,hl
        or a
        sbc hl,bc
        ex de,hl
        ldi
        ldi
        pop de
        jr _g5

; ---------------------------------------------------------------- play

; HL = R0..R13 and the shape flag: the registers to the selected chip, R13
; only when a line started an envelope (or after the initialisation).
; OUTR0 writes R0..R12 and sees to the shape flag (zero: no R13).
OUTR0   MACRO
        ld de,0FFC0h
        ld c,0FDh
        xor a
        REPT 13
        ld b,d
        out (c),a
        ld b,e
        outi
        inc a
        ENDM
        inc hl
        ld a,(hl)
        or a
        ENDM
OUTR13  MACRO
        ld (hl),0
        dec hl
        ld a,13
        ld b,d
        out (c),a
        ld b,e
        outi
        ENDM

        IF TS
PLAY:   push ix
        push iy
        call TICK1
        ld a,0FFh
        call SELECT
        ld hl,CHIP1+G_REGS
        call OUTREGS
        call TICK2
        ld a,0FEh
        call SELECT
        ld hl,CHIP2+G_REGS
        call OUTREGS
        ld a,0FFh
        call SELECT
        call AHEAD2
        call AHEAD1
        pop iy
        pop ix
        ret

SELECT: ld bc,0FFFDh
        out (c),a
        ret

OUTREGS:
        OUTR0
        ret z
        OUTR13
        ret
        ELSE
PLAY:   push ix                 ; (the registers written in line)
        call TICK1
        ld hl,CHIP1+G_REGS
        OUTR0
        jr z,_p1
        OUTR13
_p1:    call AHEAD1
        pop ix
        ret
        ENDIF

; ---------------------------------------------------------------- channels

; The rare paths of CHANNEL, ahead of it to be in reach.
CHNOTICK:
        inc a                   ; no tick: the position still moves on
        cp b
        jr c,_n1
        ld a,c
_n1:    ld (hl),a
        ld de,0
        push de
        exx
        srl d
        exx
        ld de,C_ENVON-C_SPOS
        add hl,de
        xor a
        jp CHENV
CHOFF:  exx
        srl d
        exx
        ld bc,C_CURONOFF
        add hl,bc
        xor a
        scf
        ex af,af'
        jp CHVIB

; One tick of the channel at HL: returns its amplitude in A and, with carry
; clear, its tone in DE (carry set: the sound is off, the tone stays). The
; alternate registers gather the chip's share: D' the mixer, E' the sum of
; the envelope shifts, C' the noise shift.
CHANNEL:
        ld a,(hl)               ; sound on?
        or a
        jr z,CHOFF
        inc hl
        ld e,(hl)
        inc hl
        ld d,(hl)               ; the sample: loop, length
        ld a,(de)
        ld c,a
        inc de
        ld a,(de)
        ld b,a
        inc de
        inc hl
        ld a,(hl)               ; position
        cp b
        jr nc,CHNOTICK
        add a,a                 ; the tick
        add a,a
        add a,e
        ld e,a
        jr nc,_c1
        inc d
_c1:    ld a,(hl)               ; next position, or the loop at the end
        inc a
        cp b
        jr c,_c2
        ld a,c
_c2:    ld (hl),a
        ex de,hl
        ld b,(hl)               ; tick byte 0
        inc hl
        ld c,(hl)               ; tick byte 1
        inc hl
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a                  ; tone shift
        ex de,hl
        inc hl                  ; and the kept shift
        ld a,(hl)
        add a,e
        ld e,a
        inc hl
        ld a,(hl)
        adc a,d
        ld d,a
        bit 6,c
        jr z,_c3
        ld (hl),d
        dec hl
        ld (hl),e
        inc hl
_c3:    push de                 ; the tone offset
        ld a,c                  ; tone off, noise off: mixer bits 3 and 6,
        and 90h                 ; and the shift of the mixer
        rrca
        exx
        or d
        rrca
        ld d,a
        exx
        ld a,b                  ; noise or envelope shift, 5 bits: the noise
        rra                     ; is read modulo 32, the envelope's signed
        and 1Fh
        inc hl                  ; noise slide
        bit 7,c
        jr nz,_c5
        add a,(hl)
        exx
        ld c,a
        exx
        bit 5,c
        jr z,_c4
        ld (hl),a
_c4:    inc hl
        jr _c7
_c5:    inc hl                  ; envelope slide
        xor 10h
        sub 10h
        add a,(hl)
        bit 5,c
        jr z,_c6
        ld (hl),a
_c6:    exx
        add a,e
        ld e,a
        exx
_c7:    inc hl                  ; volume slide, within -15..15
        ld a,(hl)
        bit 7,b
        jr z,_c9
        bit 6,b
        jr z,_c8
        cp 15
        jr z,_c9
        inc a
        ld (hl),a
        jr _c9
_c8:    cp 0F1h
        jr z,_c9
        dec a
        ld (hl),a
_c9:    ld e,a
        ld a,c
        and 0Fh
        add a,e
        cp 16
        jr c,_c10
        add a,a                 ; below 0: 0; above 15: 15
        sbc a,a
        cpl
        and 0Fh
_c10:   inc hl                  ; the volume's row
        add a,(hl)
        ld de,VOLTAB
        add a,e
        ld e,a
        adc a,d
        sub e
        ld d,a
        ld a,(de)
        inc hl                  ; envelope
        bit 0,b
        jr nz,CHENV
        or (hl)
CHENV:  or a
        ex af,af'               ; the amplitude, until the end
        inc hl                  ; the ornament: loop, length
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld a,(de)
        ld c,a
        inc de
        ld a,(de)
        inc de
        inc hl                  ; position
        or a
        jr z,_onone
        ld b,a
        ld a,(hl)
        cp b
        jr nc,_o0
        add a,e                 ; the step
        ld e,a
        jr nc,_o1
        inc d
_o1:    ld a,(hl)               ; next position, or the loop at the end
        inc a
        cp b
        jr c,_o2
        ld a,c
_o2:    ld (hl),a
        ld a,(de)
_o3:    inc hl                  ; the note and the step: the 8-bit sum read
        add a,(hl)              ; as signed
        jp p,_o4
        xor a
_o4:    cp 96
        jr c,_o5
        ld a,95
_o5:    add a,a
_o6:    ex de,hl                ; its period and the offset
        IF TS
        ld hl,(T_NTAB)
        ELSE
        ld hl,CHIP1+G_NTAB
        ENDIF
        add a,l
        ld l,a
        adc a,h
        sub l
        ld h,a
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        pop bc
        add hl,bc
        ex de,hl
        inc hl                  ; and the tone slide, 12 bits
        ld a,(hl)
        add a,e
        ld e,a
        inc hl
        ld a,(hl)
        adc a,d
        and 0Fh
        ld d,a
        inc hl                  ; tone slide or vibrato running?
        ld a,(hl)
        inc hl
        or (hl)
        jr nz,_fx
        ex af,af'
        ret
_onone: inc hl                  ; no ornament of effect: the note alone
        ld a,(hl)
        add a,a
        jr _o6
_o0:    inc a                   ; past the end: no step, the loop next
        cp b
        jr c,_o7
        ld a,c
_o7:    ld (hl),a
        xor a
        jr _o3
_fx:    dec hl                  ; tone slide: the step taken now is heard
        ld a,(hl)               ; from the next tick on
        or a
        jr z,_vib0
        dec a
        ld (hl),a
        jr nz,_vib0
        push de                 ; a step: the count starts again
        push hl
        ld d,h
        ld e,l
        inc hl
        inc hl
        ld a,(hl)
        ld (de),a
        dec de                  ; the sliding and the step
        dec de
        inc hl
        ld a,(de)
        add a,(hl)
        ld (de),a
        ld c,a
        inc de
        inc hl
        ld a,(de)
        adc a,(hl)
        ld (de),a
        ld b,a
        inc hl                  ; its type
        ld a,(hl)
        dec a
        jp m,_sx                ; glissando
        inc hl                  ; a portamento ends when the sliding
        jr nz,_sfall            ; reaches the distance in its direction
        ld a,c
        sub (hl)
        inc hl
        ld a,b
        sbc a,(hl)
        jr _scmp
_sfall: ld a,(hl)
        sub c
        inc hl
        ld a,(hl)
        sbc a,b
_scmp:  jp pe,_sov
        jp m,_sx
        jr _sarr
_sov:   jp p,_sx
_sarr:  inc hl                  ; on its target note: the sliding and the
        ld a,(hl)               ; count back to 0
        ex de,hl
        ld (hl),0
        dec hl
        ld (hl),0
        dec hl
        ld (hl),a
        pop hl
        ld (hl),0
        pop de
        jr _vib0
_sx:    pop hl
        pop de
_vib0:  inc hl
CHVIB:  ld a,(hl)               ; vibrato: sound and silence in turn
        or a
        jr z,_vx
        dec a
        ld (hl),a
        jr nz,_vx
        push hl
        pop ix
        ld a,(ix-C_CURONOFF)
        xor 1
        ld (ix-C_CURONOFF),a
        ld a,(ix+C_ONOFF-C_CURONOFF)
        jr nz,_v1
        ld a,(ix+C_OFFON-C_CURONOFF)
_v1:    ld (hl),a
_vx:    ex af,af'
        ret
; ---------------------------------------------------------------- chip code

; A chip: its initialisation, its tick and the decoding of its lines, with
; its variables at VB.
CHIPCODE MACRO INITC, TICKC, AHEADC, VB
        IF TS
        LOCAL LATE, NEXTPOS, SETPAT, SILENCE, CHA, CHB, CHC
        ENDIF
CHA     equ VB+G_CH
CHB     equ VB+G_CH+CHS
CHC     equ VB+G_CH+2*CHS

; HL = module: the chip starts at position 0.
INITC:
        IF TS
        ld iy,VB
        ENDIF
        ld (VB+G_MOD),hl
        push hl
        ld de,H_SMPS
        add hl,de
        ld (VB+G_SMPS),hl
        IF TS
        ld hl,VB+G_ORNTAB
        ld (VB+G_ORNP),hl
        ENDIF
        pop hl
        push hl
        ld de,VB+G_ORNTAB
        xor a
_it:    push af
        call ORNADDR
        ex de,hl
        ld (hl),e
        inc hl
        ld (hl),d
        inc hl
        ex de,hl
        pop af
        inc a
        cp 16
        jr c,_it
        pop hl
        call LEVELOF
        ld (VB+G_LEVEL),a
        ld de,H_TABLE
        add hl,de
        ld a,(hl)
        push hl
        ld de,VB+G_NTAB
        call GENNOTES
        pop hl
        inc hl
        ld a,(hl)               ; speed
        ld (VB+G_DELAY),a
        ld de,H_PATS-H_SPEED
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld hl,(VB+G_MOD)
        add hl,de
        ld (VB+G_PATTAB),hl
        ld a,1
        ld (VB+G_SHAPEW),a
        ld ix,CHA
        ld b,3
_i0:    push bc                 ; sample 1, ornament 0, volume 15 (the
        ld (ix+C_CORN),0FFh     ; variables start at 0)
        ld a,1
        call SETSMP
        xor a
        call SETORN
        ld (ix+C_VOL),0F0h
        ld de,CHS
        add ix,de
        pop bc
        djnz _i0
        ld hl,(VB+G_MOD)
        call POSLIST
        ld (VB+G_POS),hl
        IF TS
        ELSE
        ld (CURPOS),hl
        ENDIF
        jr z,_i1                ; no positions
        ld (VB+G_LOOP),de
        ld a,(hl)
        call SETPAT
        ld a,1
        ld (VB+G_DCNT),a
        jr AHEADC
_i1:    inc a
        ld (VB+G_STOP),a
        ret

; At the end of an interrupt before a line: channel A of the line, and at
; the end of a pattern the next position first (taken two interrupts before
; the line when the speed allows, unless it is the end of the song).
AHEADC: ld a,(VB+G_DCNT)
        dec a
        jr z,_a0
        dec a
        ret nz
        ld a,(CHA+C_CNT)
        dec a
        ret nz
        ld hl,(CHA+C_STRM)
        cp (hl)
        ret nz
        ld hl,(VB+G_POS)
        inc hl
        ld a,(hl)               ; (the wrap to the loop waits for the line:
        inc a                   ; looping may be switched off until then)
        ret z
        jp NEXTPOS
_a0:    ld (VB+G_ENVSET),a
        ld ix,CHA
        IF TS
        ld iy,VB
        ENDIF
        dec (ix+C_CNT)
        jr nz,_ab
        ld l,(ix+C_STRM)
        ld h,(ix+C_STRM+1)
        ld a,(hl)
        or a
        jr nz,_aa
        ld a,(VB+G_NEWPOS)      ; (unless taken two interrupts before)
        or a
        jr nz,_aa
        call NEXTPOS
        ret c
_aa:    ld a,(VB+G_NEWPOS)      ; a new pattern: its noise from 0
        or a
        jr z,_ag
        xor a
        ld (VB+G_NOISE),a
_ag:    call GROUP
_ab:    ld ix,CHB               ; and channel B's group up to its line byte,
        dec (ix+C_CNT)          ; the rest left to LATE (its count 0 tells)
        ret nz
        call GROUPPARSE
        ld (VB+G_PNOTE),a
        ld (VB+G_PSTRM),hl
        ld (VB+G_PDE),de
        ld a,c
        ld (VB+G_PORNF),a
        ret

; One tick.
TICKC:  ld a,(VB+G_STOP)
        or a
        jr nz,SILENCE
        ld hl,VB+G_DCNT
        dec (hl)
        call z,LATE
        IF TS
        ld hl,VB+G_NTAB
        ld (T_NTAB),hl
        ENDIF
        ld a,(VB+G_ADDNOISE)
        exx
        ld c,a
        ld de,0
        exx
        ld hl,CHA
        call CHANNEL
        ld (VB+G_REGS+8),a
        jr c,_t1
        ld (VB+G_REGS),de
_t1:    ld hl,CHB
        call CHANNEL
        ld (VB+G_REGS+9),a
        jr c,_t2
        ld (VB+G_REGS+2),de
_t2:    ld hl,CHC
        call CHANNEL
        ld (VB+G_REGS+10),a
        jr c,_t3
        ld (VB+G_REGS+4),de
_t3:    exx
        ld a,d
        ld (VB+G_REGS+7),a
        ld a,(VB+G_NOISE)
        add a,c
        and 1Fh
        ld (VB+G_REGS+6),a
        ld a,c
        ld (VB+G_ADDNOISE),a
        ld a,e
        exx
        ld e,a                  ; envelope offsets, signed
        rla
        sbc a,a
        ld d,a
        ld hl,(VB+G_ENV)
        add hl,de
        ld (VB+G_REGS+11),hl
        ld hl,VB+G_CENVDLY      ; envelope slide, heard from the next tick on
        ld a,(hl)
        or a
        ret z
        dec (hl)
        ret nz
        ld a,(VB+G_ENVDLY)
        ld (hl),a
        ld hl,(VB+G_ENV)
        ld de,(VB+G_ENVADD)
        add hl,de
        ld (VB+G_ENV),hl
        ret

SILENCE:
        ld hl,SETUP             ; stopped at the end: the wrap is marked
        set 7,(hl)
        xor a
        ld (VB+G_DCNT),a
        ld (VB+G_REGS+8),a
        ld (VB+G_REGS+9),a
        ld (VB+G_REGS+10),a
        ret

; At the start of a line's interrupt: channels B (from its line byte) and
; C, the line's envelope period and the count to the next line; a new
; position is shown.
LATE:
        IF TS
        ld iy,VB
        ENDIF
        ld ix,CHB
        ld a,(ix+C_CNT)
        or a
        jr nz,_l1
        ld a,(VB+G_PORNF)
        ld c,a
        ld hl,(VB+G_PSTRM)
        ld de,(VB+G_PDE)
        ld a,(VB+G_PNOTE)
        call LINEPART
_l1:    ld ix,CHC
        dec (ix+C_CNT)
        call z,GROUP
        ld a,(VB+G_ENVSET)      ; the line's envelope period, when some
        or a                    ; channel started an envelope
        jr z,_e1
        ld hl,(VB+G_LINEENV)
        ld (VB+G_ENV),hl
_e1:    ld a,(VB+G_DELAY)
        ld (VB+G_DCNT),a
        ld hl,VB+G_NEWPOS
        ld a,(hl)
        or a
        ret z
        ld (hl),0
        dec a
        jr z,_e2
        ld hl,SETUP
        set 7,(hl)
_e2:
        IF TS
        ELSE
        ld hl,(VB+G_POS)
        ld (CURPOS),hl
        ENDIF
        ret

; The end of a pattern: the next position, or the loop position after the
; last one (or a stop, carry set, when looping is disabled).
NEXTPOS:
        ld hl,(VB+G_POS)
        inc hl
        ld c,1
        ld a,(hl)
        inc a
        jr nz,_p1
        ld a,(SETUP)
        rra
        jr c,_p2
        inc c
        ld hl,(VB+G_LOOP)
_p1:    ld (VB+G_POS),hl
        ld a,c
        ld (VB+G_NEWPOS),a
        ld a,(hl)
        call SETPAT
        or a
        ret
_p2:    ld a,c
        ld (VB+G_STOP),a
        ret

; A = position byte (pattern number x 3): the three streams start, each with
; one line to go, skip 1 and ornament 0; the pattern's noise is 0.
SETPAT: ld l,a
        ld h,0
        add hl,hl
        ld de,(VB+G_PATTAB)
        add hl,de
        xor a
        ld (CHA+C_PORN),a
        ld (CHB+C_PORN),a
        ld (CHC+C_PORN),a
        ld bc,(VB+G_MOD)
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ex de,hl
        add hl,bc
        ld (CHA+C_STRM),hl
        ex de,hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ex de,hl
        add hl,bc
        ld (CHB+C_STRM),hl
        ex de,hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        ex de,hl
        add hl,bc
        ld (CHC+C_STRM),hl
        ld hl,0101h             ; one line to go, skip 1
        ld (CHA+C_CNT),hl
        ld (CHB+C_CNT),hl
        ld (CHC+C_CNT),hl
        ret

        ENDM

        CHIPCODE INIT1, TICK1, AHEAD1, CHIP1
        IF TS
        CHIPCODE INIT2, TICK2, AHEAD2, CHIP2
        ENDIF

; ---------------------------------------------------------------- lines

; The chip's variables, at CHIP1 (TurboSound: at IY).
GSTA    MACRO off
        IF TS
        ld (iy+off),a
        ELSE
        ld (CHIP1+off),a
        ENDIF
        ENDM
GLDA    MACRO off
        IF TS
        ld a,(iy+off)
        ELSE
        ld a,(CHIP1+off)
        ENDIF
        ENDM

; Reads the next event group of channel IX and applies it.
GROUP:  call GROUPPARSE

; Line bytes: the interpreter's order from here, note and sample, command
; with its parameters. A = the line byte's code (note, 0FEh release, 0FFh
; none), C, D, E and HL as GROUPPARSE leaves them.
LINEPART:
        ld (T_NOTE),a
        push hl
        ld l,a
        dec c                   ; the stream's ornament, once for the group
        jr nz,_l1
        ld a,(ix+C_PORN)
        call SETORN
_l1:    ld a,l
        inc a
        jr z,_a3                ; no note
        inc a
        jr z,_aq                ; release: sound off
        ld a,e
        cp 2
        jr nz,_an
        ld (ix+C_SLTO),l        ; portamento: towards the note, from the
        GLDA G_LEVEL            ; current note (and its sliding, from level 1)
        or a
        ld a,1
        jr z,_aq
        ld (ix+C_ON),a
        xor a
        jr _ac
_an:    ld (ix+C_NOTE),l
        ld a,1
_aq:    ld (ix+C_ON),a
        xor a
        ld (ix+C_CURTS),a
        ld (ix+C_CURTS+1),a
_ac:    ld (ix+C_SPOS),a
        ld (ix+C_OPOS),a
        ld (ix+C_AMPSL),a
        ld (ix+C_NOISL),a
        ld (ix+C_ENVSL),a
        ld (ix+C_TSCNT),a
        ld (ix+C_CURONOFF),a
        ld (ix+C_TACC),a
        ld (ix+C_TACC+1),a
        or d
        call nz,SETSMP
_a3:    pop hl
        ld a,e
        dec a
        jr z,_gliss
        dec a
        jp z,_porta
        dec a
        jr z,_spos
        dec a
        jr z,_opos
        dec a
        jr z,_vibr
        sub 3
        jr z,_envsl
        dec a
        jr nz,_end
        ld a,(hl)               ; speed, from the next reload on
        inc hl
        or a
        jr z,_end
        GSTA G_DELAY
_end:   ld (ix+C_STRM),l
        ld (ix+C_STRM+1),h
        ld a,(ix+C_SKIP)
        ld (ix+C_CNT),a
        ret
_spos:  ld a,(hl)
        inc hl
        ld (ix+C_SPOS),a
        jr _end
_opos:  ld a,(hl)
        inc hl
        ld (ix+C_OPOS),a
        jr _end
_vibr:  ld a,(hl)               ; sound, silence: as one byte, 4 bits each
        inc hl
        add a,a
        add a,a
        add a,a
        add a,a
        add a,(hl)
        inc hl
        ld c,a
        and 0Fh
        ld (ix+C_OFFON),a
        xor c
        rrca
        rrca
        rrca
        rrca
        ld (ix+C_ONOFF),a
        ld (ix+C_CURONOFF),a
        xor a
        ld (ix+C_TSCNT),a
        ld (ix+C_CURTS),a
        ld (ix+C_CURTS+1),a
        jr _end
_envsl: ld a,(hl)
        inc hl
        GSTA G_ENVDLY
        GSTA G_CENVDLY
        call STEP
        IF TS
        ld (iy+G_ENVADD),e
        ld (iy+G_ENVADD+1),d
        ELSE
        ld (CHIP1+G_ENVADD),de
        ENDIF
        jr _end
_gliss: ld b,(hl)               ; delay, step
        inc hl
        call STEP
        ld a,b
        or a
        jr nz,_gl1
        GLDA G_LEVEL            ; delay 0 takes one step at level 2
        cp 2
        ld a,0
        jr nz,_gl1
        inc a
_gl1:   ld c,0                  ; glissando
        jr _ts
_porta: ld b,(hl)               ; delay, note distance (playback works it
        inc hl                  ; out), step: its size
        inc hl
        inc hl
        ld e,(hl)
        inc hl
        ld a,(hl)
        inc hl
        ld d,0
        rla
        jr nc,_pt0
        sub a                   ; (the step is the low byte with the sign
        sub e                   ; of the high one)
        ld e,a
_pt0:   push hl
        ld a,(T_NOTE)           ; with a note; without one from level 1 on,
        cp 0FEh                 ; towards the current note
        jr z,_pt9
        jr c,_pt1
        GLDA G_LEVEL
        or a
        jr z,_pt9
        ld a,(ix+C_NOTE)
        ld (ix+C_SLTO),a
        push de
        ld hl,0                 ; (no distance)
        ld d,h
        ld e,l
        jr _ptd
_pt1:   push de
        IF TS
        ld a,(ix+C_NOTE)
        call PERIOD
        ex de,hl
        ld a,(ix+C_SLTO)
        call PERIOD
        ELSE
        ld a,(ix+C_NOTE)        ; the periods of the note and the target
        add a,a
        ld hl,CHIP1+G_NTAB
        add a,l
        ld l,a
        adc a,h
        sub l
        ld h,a
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld a,(ix+C_SLTO)
        add a,a
        ld hl,CHIP1+G_NTAB
        add a,l
        ld l,a
        adc a,h
        sub l
        ld h,a
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ENDIF
_ptd:   or a
        sbc hl,de
        ld (ix+C_TDELTA),l
        ld (ix+C_TDELTA+1),h
        ld e,(ix+C_CURTS)
        ld d,(ix+C_CURTS+1)
        or a
        sbc hl,de               ; delta - sliding: its sign, the overflow read
        pop de
        jp po,_pt3
        jp m,_pt4
        jr _pt5
_pt3:   jp p,_pt4
_pt5:   xor a                   ; falling: the step negated (its size is
        sub e                   ; below 256)
        ld e,a
        sbc a,a
        ld d,a
_pt4:   pop hl
        ld a,d                  ; rising 1, falling 2
        rlca
        and 1
        inc a
        ld c,a
        ld a,b
_ts:    ld (ix+C_TSDLY),b
        ld (ix+C_TSCNT),a
        ld (ix+C_TSSTEP),e
        ld (ix+C_TSSTEP+1),d
        ld (ix+C_TSTYPE),c
        ld (ix+C_CURONOFF),0
        jp _end
_pt9:   pop hl
        jp _end

; The group of channel IX up to its line byte. Volume, noise,
; skip count and envelope are set as they are read (a compiled
; module has at most one envelope byte in a group); the sample (D), the
; command (E) and the stream's ornament (C set) wait for the line byte. B is
; set once the group set an envelope.
GROUPPARSE:
        ld l,(ix+C_STRM)
        ld h,(ix+C_STRM+1)
        ld de,0
        ld b,d
        ld c,d
_rg:    ld a,(hl)
        inc hl
        cp 50h
        jr c,_rl
        cp 0B0h
        jp c,_note
        cp 0D0h
        jr nc,_rd
        sub 0C0h
        jp z,_rel
        jr c,_rb
        add a,a                 ; C1..CF: volume
        add a,a
        add a,a
        add a,a
        ld (ix+C_VOL),a
        jr _rg
_rb:    add a,10h               ; B0..BF
        jr z,_b0
        dec a
        jr z,_skip
        call ENVON              ; B2..BF: envelope type and period
        jr _cur
_b0:    call ENVOFF
_cur:                           ; with the stream's ornament
_sorn:  ld c,1
        jr _rg
_skip:  ld a,(hl)
        inc hl
        ld (ix+C_SKIP),a
        jr _rg
_rd:    jr z,_empty
        cp 0F0h
        jr c,_smp
        and 0Fh                 ; F0..FF: envelope off, ornament, sample
        ld (ix+C_PORN),a
        ld c,1
        call ENVOFF
_smp2:  ld a,(hl)
        inc hl
        srl a
        ld d,a
        jr _rg
_smp:   sub 0D0h
        ld d,a
        jr _rg
_rl:    cp 40h
        jr nc,_orn
        cp 20h
        jr nc,_noise
        sub 10h
        jr nc,_env
        add a,10h               ; command bytes 1..5, 8, 9
        jr z,_rg
        cp 6
        jr c,_cmd
        cp 8
        jr c,_rg
        cp 10
        jr nc,_rg
_cmd:   ld e,a
        jr _rg
_noise: sub 20h
        GSTA G_NOISE
        jr _rg
_orn:   sub 40h
        ld (ix+C_PORN),a
        jr nz,_sorn
        inc b                   ; ornament 0: envelope off unless the group
        dec b                   ; has set it
        call z,ENVOFF
        xor a
        jr _sorn
_env:   jr z,_env0              ; 10..1F: envelope type, period, sample
        cp 15
        jr z,_env1
        call ENVON
        jr _env2
_env1:  call ENVPEROFF
        jr _env2
_env0:  call ENVOFF
_env2:  ld c,1
        jr _smp2

_empty: ld a,0FFh                ; the line byte: its code to the caller
        ret
_rel:   ld a,0FEh
        ret
_note:  sub 50h
        ret

; A = envelope type 1..14, its period at HL (moved on): the envelope
; starts; ENVOFF switches it off. Both mark the group in B.
; ENVPEROFF takes the period alone and switches the envelope off.
ENVON:
        GSTA G_REGS+13
        GSTA G_SHAPEW
        GSTA G_ENVSET
        xor a
        GSTA G_CENVDLY
        ld a,10h
        db 0FEh                 ; (cp n: skips the xor)
ENVPEROFF:
        xor a
        ex af,af'
        ld a,(hl)
        inc hl
        GSTA G_LINEENV+1
        ld a,(hl)
        inc hl
        GSTA G_LINEENV
        ex af,af'
        db 0FEh
ENVOFF: xor a
        ld (ix+C_ENVON),a
        ld b,a
        inc b
        ret

        IF TS
; HL = period of note A on the chip at IY. Keeps DE.
PERIOD: push de
        push iy
        pop hl
        ld de,G_NTAB
        add hl,de
        pop de
        add a,a
        add a,l
        ld l,a
        jr nc,_pe
        inc h
_pe:    ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ret
        ENDIF

; A = sample number: the sample of channel IX (an empty one when the module
; has none of that number), unless already set up. Keeps DE.
SETSMP: cp (ix+C_CSMP)
        ret z
        ld (ix+C_CSMP),a
        cp 32
        jr nc,_s0
        add a,a
        IF TS
        ld l,(iy+G_SMPS)
        ld h,(iy+G_SMPS+1)
        ELSE
        ld hl,(CHIP1+G_SMPS)
        ENDIF
        add a,l
        ld l,a
        adc a,h
        sub l
        ld h,a
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        or h
        jr z,_s0
        IF TS
        ld c,(iy+G_MOD)
        ld b,(iy+G_MOD+1)
        ELSE
        ld bc,(CHIP1+G_MOD)
        ENDIF
        add hl,bc
_ss:    ld (ix+C_SINST),l
        ld (ix+C_SINST+1),h
        ret
_s0:    ld hl,NULLINST
        jr _ss

; A = ornament number: the ornament of channel IX, from its first step.
; Keeps DE and HL.
SETORN: ld (ix+C_OPOS),0
        cp (ix+C_CORN)
        ret z
        ld (ix+C_CORN),a
        IF TS
        ld c,(iy+G_ORNP)
        ld b,(iy+G_ORNP+1)
        ELSE
        ld bc,CHIP1+G_ORNTAB
        ENDIF
        add a,a
        add a,c
        ld c,a
        adc a,b
        sub c
        ld b,a
        ld a,(bc)
        ld (ix+C_OINST),a
        inc bc
        ld a,(bc)
        ld (ix+C_OINST+1),a
        ret

; HL = the address of ornament A in the chip's module, where one of a
; single step 0 counts as none (NULLINST). Keeps DE.
ORNADDR:
        add a,a
        add a,H_ORNS
        ld c,a
        ld b,0
        IF TS
        ld l,(iy+G_MOD)
        ld h,(iy+G_MOD+1)
        ELSE
        ld hl,(CHIP1+G_MOD)
        ENDIF
        push hl
        add hl,bc
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        pop bc
        or h
        jr z,_o0
        add hl,bc
        inc hl
        ld a,(hl)
        dec a
        jr nz,_o1
        inc hl
        or (hl)
        dec hl
        jr nz,_o1
_o0:    ld hl,NULLINST+1
_o1:    dec hl
        ret

; HL = module: HL = its position list, DE = its loop position within the
; list; zero flag: no positions.
POSLIST:
        ld de,H_LOOP
        add hl,de
        ld b,(hl)
        ld de,H_POSNS-H_LOOP
        add hl,de
        ld d,h
        ld e,l
        ld a,(hl)
        inc a
        ret z
        inc b
_pl:    dec b
        jr z,_pl1
        inc de
        ld a,(de)
        inc a
        jr nz,_pl
        dec de
_pl1:   or 1
        ret

; DE = the step at HL (moved on): its size modulo 256, with its sign.
STEP:   ld e,(hl)
        inc hl
        ld a,(hl)
        inc hl
        ld d,0
        rla
        ret nc
        ld a,e
        neg
        ret z
        dec d
        ret

NULLINST:
        db 0,0                  ; loop, length: no sample, no ornament

        include "notetables.inc"

; ---------------------------------------------------------------- variables

CODEEND:
VARS    equ CODEEND
T_NOTE  equ VARS                ; line byte of the group: note, 0FEh release, 0FFh none
T_NTAB  equ VARS+1              ; note table of the chip being computed
VOLTAB  equ VARS+3              ; 16 volumes x 16 amplitudes
CHIP1   equ VOLTAB+256
        IF TS
CHIP2   equ CHIP1+CHIPSIZE
VARSEND equ CHIP2+CHIPSIZE
        ELSE
VARSEND equ CHIP1+CHIPSIZE
        ENDIF
VARSIZE equ VARSEND-VARS
MODULE  equ VARSEND
